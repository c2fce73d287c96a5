// Placing each record's values in the columns of their field names, and
// what a column that no Arrow type holds becomes.
#include "kirvl/column_table.hpp"

#include <algorithm>
#include <string>

#include "kirvl/arrow_export.hpp"

namespace kirv {
namespace {

// Untyped gives Null, which leaves the column to infer its kind.
ColumnKind declared_kind(InlineType type) {
  switch (type) {
    case InlineType::Int:
      return ColumnKind::Int;
    case InlineType::Float:
      return ColumnKind::Float;
    case InlineType::Bool:
      return ColumnKind::Bool;
    case InlineType::String:
      return ColumnKind::String;
    case InlineType::Untyped:
      break;
  }
  return ColumnKind::Null;
}

// Only the kinds whose Arrow type does not depend on the values carry over
// to the next batch; nested shapes are inferred anew.
ColumnKind seed_kind(ColumnKind kind) {
  return kind == ColumnKind::Struct || kind == ColumnKind::List ? ColumnKind::Null : kind;
}

}  // namespace

// With a column selection, the selected names become the first columns in the selection's order,
// and seeds for other names are dropped; without one, each seed adds its column.
TableBuilder::TableBuilder(const ColumnOptions& options, const std::vector<ColumnSeed>& seeds) : options_(options) {
  if (options.columns) {
    for (const std::string& name : *options.columns) column_for(name);
  }
  for (const ColumnSeed& seed : seeds) {
    const std::size_t* index = by_name_.find_value(seed.name);
    if (options.columns && index == nullptr) continue;
    Column& column = columns_[index ? *index : column_for(seed.name)];
    column.builder.fix(seed.kind);
    column.declared = true;
  }
}

// Columns are numbered in the order their names are first seen.
std::size_t TableBuilder::column_for(const std::string& name) {
  if (const std::size_t* index = by_name_.find_value(name)) return *index;
  by_name_.set(name, columns_.size());
  columns_.push_back(Column{name, ColumnBuilder(), false, ColumnKind::Null});
  return columns_.size() - 1;
}

// Maps each field of a list to a column index, or to SIZE_MAX for a field outside the selection,
// and caches the mapping under the list's index. The first list that declares a column sets its
// declared kind; later lists do not change it.
const std::vector<std::size_t>& TableBuilder::columns_of(const FieldList& list, std::size_t index) {
  if (index >= list_columns_.size()) list_columns_.resize(index + 1);
  if (!list_columns_[index]) {
    std::vector<std::size_t> columns;
    columns.reserve(list.fields.size());
    for (const FieldDecl& decl : list.fields) {
      const std::size_t* found = by_name_.find_value(decl.name);
      if (options_.columns && found == nullptr) {
        columns.push_back(SIZE_MAX);
        continue;
      }
      std::size_t c = found ? *found : column_for(decl.name);
      Column& column = columns_[c];
      if (!column.declared) {
        column.declared_kind = declared_kind(decl.inline_type());
        column.declared = true;
      }
      columns.push_back(c);
    }
    list_columns_[index] = std::move(columns);
  }
  return *list_columns_[index];
}

// In JSON mode the column's first `rows` rows become JSON text, which then takes any value;
// otherwise the conflict becomes an error naming the field and path, as "field `a.b` holds ...".
Result<void, ColumnError> TableBuilder::resolve(Column& column, const ColumnConflict& conflict, std::size_t rows) {
  if (options_.mixed == MixedColumns::Json) {
    column.builder = column.builder.to_json(rows);
    return {};
  }
  return ColumnError{"field `" + column.name + conflict.path + "` " + conflict.reason, true};
}

void TableBuilder::reserve_scaled(double expected, double margin) {
  for (Column& column : columns_) column.builder.reserve_scaled(expected, margin);
}

template <class CellAt>
Result<void, ColumnError> TableBuilder::add_row(const std::vector<FieldList>& lists, std::size_t list, std::size_t n,
                                                CellAt cell) {
  const std::vector<std::size_t>& columns = columns_of(lists[list], list);
  values_read_ += n;
  narrowest_record_ = std::min(narrowest_record_, n);
  // At most 2^28 columns (field lists times fields): no overflow for rows that fit in memory.
  const std::size_t cells = columns_.size() * (rows_ + 1);
  if (cells > std::max(MAX_ARROW_FREE_CELLS, MAX_ARROW_CELLS_PER_VALUE * values_read_)) {
    return ColumnError{"a table of " + std::to_string(columns_.size()) + " columns and " + std::to_string(rows_ + 1) +
                       " rows holds more than " + std::to_string(MAX_ARROW_CELLS_PER_VALUE) +
                       " cells per value read (" + std::to_string(values_read_) +
                       " values): too many field lists of different fields; select the columns wanted"};
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (columns[i] == SIZE_MAX) continue;
    Column& column = columns_[columns[i]];
    // Padding first puts this row at index rows_ in a column that earlier rows skipped.
    column.builder.pad_to(rows_);
    if (auto conflict = column.builder.append(cell(i))) {
      // A conflict leaves the column unchanged in its first rows_ rows, so resolve converts
      // exactly those; the value is then appended again to the JSON column, which takes any value.
      if (auto resolved = resolve(column, *conflict, rows_); !resolved) return resolved;
      (void)column.builder.append(cell(i));
    }
  }
  ++rows_;
  return {};
}

Result<void, ColumnError> TableBuilder::add(const std::vector<FieldList>& lists, std::size_t list,
                                            std::span<const Value> values) {
  return add_row(lists, list, values.size(), [values](std::size_t i) -> const Value& { return values[i]; });
}

Result<void, ColumnError> TableBuilder::add(const std::vector<FieldList>& lists, std::size_t list, ScalarCells& cells) {
  // A record without block values appends its scalars directly, with no Value built.
  if (cells.block_values.empty()) {
    return add_row(lists, list, cells.inline_values.size(),
                   [&cells](std::size_t i) -> const Scalar& { return cells.inline_values[i]; });
  }
  // A record with a block pays for its values: the block's parse costs
  // more than making them.
  std::vector<Value> values;
  values.reserve(cells.inline_values.size());
  for (const Scalar& scalar : cells.inline_values) values.push_back(to_value(scalar));
  // Block values replace the inline value at their declaration's position, which has to be below
  // the count of inline values.
  for (auto& [declaration, value] : cells.block_values) values[declaration] = std::move(value);
  return add(lists, list, values);
}

bool TableBuilder::joins(const TableBuilder& tail) const {
  // In JSON mode no columns can fail to join, since any conflict turns them into JSON text.
  if (options_.mixed == MixedColumns::Json) return true;
  for (const Column& column : tail.columns_) {
    const std::size_t* index = by_name_.find_value(column.name);
    if (index != nullptr && !columns_[*index].builder.joins(column.builder)) return false;
  }
  return true;
}

void TableBuilder::append_rows(TableBuilder&& tail) {
  for (Column& column : tail.columns_) {
    Column& into = columns_[column_for(column.name)];
    // A column declared only in tail takes tail's declared kind.
    if (!into.declared && column.declared) {
      into.declared = true;
      into.declared_kind = column.declared_kind;
    }
    // Both sides are padded to their own row counts, so tail's rows land after all of this table's
    // rows.
    column.builder.pad_to(tail.rows_);
    into.builder.pad_to(rows_);
    into.builder.append_rows(std::move(column.builder));
  }
  rows_ += tail.rows_;
  values_read_ += tail.values_read_;
  narrowest_record_ = std::min(narrowest_record_, tail.narrowest_record_);
  // The cached per-list column mappings are cleared and rebuilt on next use.
  list_columns_.clear();
}

bool TableBuilder::cells_within_bound() const {
  // Every record read so far gave at least narrowest_record_ values, so the
  // bound grew by at least MAX_ARROW_CELLS_PER_VALUE times that per row,
  // never slower than the cells of the final columns did.
  if (columns_.size() * rows_ <= MAX_ARROW_FREE_CELLS) return true;
  // SIZE_MAX means no record was read, and then the bound cannot be shown.
  return narrowest_record_ != SIZE_MAX && columns_.size() <= MAX_ARROW_CELLS_PER_VALUE * narrowest_record_;
}

Result<ArrowBatch, ColumnError> TableBuilder::finish(bool require_declared, std::vector<ColumnSeed>& seeds) {
  std::vector<std::string> names;
  std::vector<ColumnBuilder*> builders;
  seeds.clear();
  for (Column& column : columns_) {
    if (require_declared && !column.declared) {
      return ColumnError{"column `" + column.name + "` is not declared by any field list"};
    }
    // Every column is padded to the table's rows; fix then settles the declared kind only for a
    // column that holds nothing but nulls.
    column.builder.pad_to(rows_);
    column.builder.fix(column.declared_kind);
    if (auto conflict = column.builder.widening_conflict()) {
      if (auto resolved = resolve(column, *conflict, rows_); !resolved) return std::move(resolved).error();
    }
    names.push_back(column.name);
    builders.push_back(&column.builder);
    // Seeds record each column's final kind for the next batch, with nested kinds cleared by
    // seed_kind.
    seeds.push_back(ColumnSeed{column.name, seed_kind(column.builder.kind())});
  }
  ArrowBatch batch;
  export_struct("", names, builders, rows_, 0, nullptr, nullptr, batch.schema, batch.array);
  return batch;
}

}  // namespace kirv
