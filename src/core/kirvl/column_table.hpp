// Records into columns: one column per field name across every field list
// (a record of a list without that field gives null), each grown by a
// ColumnBuilder.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kirv/kirvl_columns.hpp"
#include "kirv/result.hpp"
#include "kirvl/column_builder.hpp"
#include "kirvl/scalar_cells.hpp"

namespace kirv {

// A column's name and the kind a batch settled for it, so that the next
// batch of the same read gives the column the same type.
struct ColumnSeed {
  std::string name;
  ColumnKind kind;
};

class TableBuilder {
 public:
  TableBuilder(const ColumnOptions& options, const std::vector<ColumnSeed>& seeds);

  // One record; values holds one value per declaration of lists[list].
  Result<void, ColumnError> add(const std::vector<FieldList>& lists, std::size_t list, std::span<const Value> values);
  // The same record as scalars; its block values are moved out of cells.
  Result<void, ColumnError> add(const std::vector<FieldList>& lists, std::size_t list, ScalarCells& cells);
  std::size_t rows() const { return rows_; }
  // Sizes every column for `expected` times the rows it holds, with room
  // for `margin` times that (see ColumnBuilder::reserve_scaled).
  void reserve_scaled(double expected, double margin);

  // Whether tail, a table of the records that follow this one's, joins it
  // column by column: with mixed columns as errors, a column whose two
  // parts no type holds together does not.
  bool joins(const TableBuilder& tail) const;
  // Appends tail's rows, as adding its records one by one would have,
  // except for the cell bound (see cells_within_bound): with mixed columns
  // as errors, only a tail that joins. tail is spent.
  void append_rows(TableBuilder&& tail);
  // Whether no record added so far could have crossed the cell bound, had
  // the rows been added one by one in this order.
  bool cells_within_bound() const;

  // The batch, or the first column no Arrow type holds. With
  // require_declared, a requested column that no field list declared is an
  // error. seeds receives the settled kinds.
  Result<ArrowBatch, ColumnError> finish(bool require_declared, std::vector<ColumnSeed>& seeds);

 private:
  struct Column {
    std::string name;
    ColumnBuilder builder;
    bool declared = false;
    // The type of the first declaration, for a column that gets no value:
    // values of other field lists may still widen it like any column.
    ColumnKind declared_kind = ColumnKind::Null;
  };

  std::size_t column_for(const std::string& name);
  const std::vector<std::size_t>& columns_of(const FieldList& list, std::size_t index);
  // Appends cell(i) (a Value or a Scalar) to the column of each of the
  // record's n declarations, in declaration order.
  template <class CellAt>
  Result<void, ColumnError> add_row(const std::vector<FieldList>& lists, std::size_t list, std::size_t n, CellAt cell);
  Result<void, ColumnError> resolve(Column& column, const ColumnConflict& conflict, std::size_t rows);

  const ColumnOptions& options_;
  std::vector<Column> columns_;
  EntryMap<std::string, std::size_t> by_name_;
  // Per field list, the column of each declaration (SIZE_MAX: not read).
  std::vector<std::optional<std::vector<std::size_t>>> list_columns_;
  std::size_t rows_ = 0;
  std::size_t values_read_ = 0;
  std::size_t narrowest_record_ = SIZE_MAX;  // the fewest values a record gave
};

}  // namespace kirv
