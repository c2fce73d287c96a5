// Handing built columns over through the Arrow C data interface: the
// buffers move into the exported arrays, whose release callbacks free them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kirv/arrow_c.hpp"

namespace kirv {

class ColumnBuilder;

// A struct of the given columns, `rows` long (the columns are padded with
// nulls to that length). The builders are spent afterwards.
void export_struct(std::string_view name, const std::vector<std::string>& names,
                   const std::vector<ColumnBuilder*>& columns, std::size_t rows, std::size_t null_count,
                   const std::uint8_t* validity, std::shared_ptr<void> validity_owner, ArrowSchema& schema,
                   ArrowArray& array);

}  // namespace kirv
