// The Arrow C data interface on the producing side: each exported schema
// and array owns its strings, buffers and children through private data,
// and its release callback frees them (children first, unless the consumer
// moved them out).
#include "kirvl/arrow_export.hpp"

#include <bit>
#include <cstdint>

#include "kirvl/column_builder.hpp"

namespace kirv {
namespace {

// The format and name strings and the child pointer vector live here because the exported schema
// points into them; they stay put until release_schema deletes this.
struct SchemaPrivate {
  std::string format;
  std::string name;
  std::vector<std::unique_ptr<ArrowSchema>> children;
  std::vector<ArrowSchema*> child_pointers;
};

// Each owners entry keeps one buffer alive; buffers and child_pointers are the contiguous pointer
// arrays the C struct exposes.
struct ArrayPrivate {
  std::vector<std::shared_ptr<void>> owners;
  std::vector<const void*> buffers;
  std::vector<std::unique_ptr<ArrowArray>> children;
  std::vector<ArrowArray*> child_pointers;
};

// Children whose release is already null were moved out by the consumer and are skipped; setting
// release to null last marks this schema as released.
void release_schema(ArrowSchema* schema) {
  auto* p = static_cast<SchemaPrivate*>(schema->private_data);
  for (auto& child : p->children) {
    if (child->release != nullptr) child->release(child.get());
  }
  delete p;
  schema->release = nullptr;
}

void release_array(ArrowArray* array) {
  auto* p = static_cast<ArrayPrivate*>(array->private_data);
  for (auto& child : p->children) {
    if (child->release != nullptr) child->release(child.get());
  }
  delete p;
  array->release = nullptr;
}

// The data of v, kept alive by the array; never null, as some consumers
// want a pointer even for an empty buffer.
template <class T>
const void* keep(ArrayPrivate& p, std::vector<T>&& v) {
  // One default element keeps data() non-null while the exported length still says zero.
  if (v.empty()) v.emplace_back();
  // The vector is moved onto the heap whole, so its buffer does not move and the returned pointer
  // stays valid as long as owners holds it.
  auto owner = std::make_shared<std::vector<T>>(std::move(v));
  const void* data = owner->data();
  p.owners.push_back(std::move(owner));
  return data;
}

const void* keep_text(ArrayPrivate& p, std::string&& text) {
  auto owner = std::make_shared<std::string>(std::move(text));
  const void* data = owner->data();
  p.owners.push_back(std::move(owner));
  return data;
}

void fill_schema(ArrowSchema& schema, std::string format, std::string_view name, std::unique_ptr<SchemaPrivate> p) {
  p->format = std::move(format);
  p->name = std::string(name);
  for (auto& child : p->children) p->child_pointers.push_back(child.get());
  // The fields are format, name, no metadata, the nullable flag, the child count, the children, no
  // dictionary, the release callback and the private data.
  schema = ArrowSchema{p->format.c_str(),
                       p->name.c_str(),
                       nullptr,
                       ARROW_FLAG_NULLABLE,
                       static_cast<int64_t>(p->children.size()),
                       p->child_pointers.empty() ? nullptr : p->child_pointers.data(),
                       nullptr,
                       release_schema,
                       p.get()};
  // From here the schema owns p; release_schema frees it.
  p.release();
}

void fill_array(ArrowArray& array, std::size_t length, std::size_t null_count, std::unique_ptr<ArrayPrivate> p) {
  for (auto& child : p->children) p->child_pointers.push_back(child.get());
  // The offset is always 0: every buffer starts at its array's first row.
  array = ArrowArray{static_cast<int64_t>(length),
                     static_cast<int64_t>(null_count),
                     0,
                     static_cast<int64_t>(p->buffers.size()),
                     static_cast<int64_t>(p->children.size()),
                     p->buffers.empty() ? nullptr : p->buffers.data(),
                     p->child_pointers.empty() ? nullptr : p->child_pointers.data(),
                     nullptr,
                     release_array,
                     p.get()};
  p.release();
}

// The offsets in the layout they were built in: 32-bit, or the 64-bit
// ("large") layout for a column whose offsets outgrew it.
bool keep_offsets(ArrayPrivate& p, OffsetVector&& offsets) {
  // A wide offset vector returns false, which callers turn into the large formats "U" and "+L".
  if (offsets.is_wide()) {
    p.buffers.push_back(keep(p, std::move(offsets.wide())));
    return false;
  }
  p.buffers.push_back(keep(p, std::move(offsets.narrow())));
  return true;
}

}  // namespace

// The builder's buffers are moved out, so it is spent afterwards. A validity bitmap is exported
// only when there are nulls; otherwise the validity buffer pointer is null, which the Arrow format
// allows when null_count is 0.
void ColumnBuilder::export_to(std::string_view name, ArrowSchema& schema, ArrowArray& array) {
  auto sp = std::make_unique<SchemaPrivate>();
  auto ap = std::make_unique<ArrayPrivate>();
  const ColumnKind k = kind();
  const std::uint8_t* validity = nullptr;
  std::shared_ptr<void> validity_owner;
  if (k != ColumnKind::Null && null_count_ > 0) {
    auto owner = std::make_shared<std::vector<std::uint8_t>>(std::move(validity_.bytes()));
    validity = owner->data();
    validity_owner = std::move(owner);
  }
  // The struct branch returns here; the Struct case in the switch below is never reached.
  if (k == ColumnKind::Struct) {
    std::vector<ColumnBuilder*> columns;
    for (auto& child : children_) columns.push_back(child.get());
    export_struct(name, child_names_, columns, rows_, null_count_, validity, std::move(validity_owner), schema, array);
    return;
  }
  std::string format;
  // A null column ("n") has no buffers at all; every other kind puts validity first.
  if (k != ColumnKind::Null) {
    ap->buffers.push_back(validity);
    if (validity_owner) ap->owners.push_back(std::move(validity_owner));
  }
  switch (k) {
    case ColumnKind::Null:
      format = "n";
      break;
    case ColumnKind::Bool:
      format = "b";
      ap->buffers.push_back(keep(*ap, std::move(bits_.bytes())));
      break;
    case ColumnKind::Int:
      format = "l";
      ap->buffers.push_back(keep(*ap, std::move(words_)));
      break;
    case ColumnKind::Float:
      format = "g";
      // Integer rows of a mixed column hold int64 values in words_; each is rewritten in place as
      // the bits of the equal double, so 3 becomes 3.0. An empty row_is_float_ means every row has
      // the same kind, given by has_float_.
      if (has_int_) {
        for (std::size_t row = 0; row < rows_; ++row) {
          bool is_float = row_is_float_.empty() ? has_float_ : static_cast<bool>(row_is_float_[row]);
          if (!is_float) words_[row] = std::bit_cast<std::int64_t>(static_cast<double>(words_[row]));
        }
      }
      ap->buffers.push_back(keep(*ap, std::move(words_)));
      break;
    case ColumnKind::String:
    case ColumnKind::Json:
      // Offsets come first, then the UTF-8 bytes; "u" is 32-bit offsets, "U" 64-bit.
      format = keep_offsets(*ap, std::move(offsets_)) ? "u" : "U";
      ap->buffers.push_back(keep_text(*ap, std::move(text_)));
      break;
    case ColumnKind::List: {
      format = keep_offsets(*ap, std::move(offsets_)) ? "+l" : "+L";
      ColumnBuilder& child = *children_.front();
      sp->children.push_back(std::make_unique<ArrowSchema>());
      ap->children.push_back(std::make_unique<ArrowArray>());
      // A list column has one child, named "item", exported recursively.
      child.export_to("item", *sp->children.back(), *ap->children.back());
      break;
    }
    case ColumnKind::Struct:
      break;
  }
  fill_schema(schema, std::move(format), name, std::move(sp));
  // A null column counts every row as null.
  fill_array(array, rows_, k == ColumnKind::Null ? rows_ : null_count_, std::move(ap));
}

void export_struct(std::string_view name, const std::vector<std::string>& names,
                   const std::vector<ColumnBuilder*>& columns, std::size_t rows, std::size_t null_count,
                   const std::uint8_t* validity, std::shared_ptr<void> validity_owner, ArrowSchema& schema,
                   ArrowArray& array) {
  auto sp = std::make_unique<SchemaPrivate>();
  auto ap = std::make_unique<ArrayPrivate>();
  ap->buffers.push_back(validity);
  if (validity_owner) ap->owners.push_back(std::move(validity_owner));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Each child is padded to the struct's row count so that all children are as long as the
    // struct.
    columns[i]->pad_to(rows);
    sp->children.push_back(std::make_unique<ArrowSchema>());
    ap->children.push_back(std::make_unique<ArrowArray>());
    columns[i]->export_to(names[i], *sp->children.back(), *ap->children.back());
  }
  // A struct array has only the validity buffer; its data is in the children.
  fill_schema(schema, "+s", name, std::move(sp));
  fill_array(array, rows, null_count, std::move(ap));
}

}  // namespace kirv
