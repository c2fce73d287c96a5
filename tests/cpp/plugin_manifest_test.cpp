// Reading package manifests: which lines match and which path wins.
#include <gtest/gtest.h>

#include <string>

#include "engine/packages.hpp"
#include "plugin_wat.hpp"

namespace kirv {
namespace {

// One row per manifest text, with the plugin flag and both paths the reader must produce; an empty
// expected path means the reader must leave that path empty.
struct ManifestCase {
  const char* name;
  const char* text;
  bool plugin;
  const char* module_path;
  const char* document_path;
};

// Worked rows: "wasm plugin.wasm" sets module_path but not plugin; "main lib/tool.wasm" sets both;
// "main  x.kirv" keeps x.kirv as the document path after one space and trimming; "wasm
// a.wasm\nmain b.wasm" marks a plug-in yet keeps a.wasm, the first module line.
const ManifestCase MANIFEST_CASES[] = {
    {"no_lines", "", false, "", ""},
    {"wasm_line_alone_keeps_a_text_package", "wasm plugin.wasm", false, "plugin.wasm", ""},
    {"type_markers_alone", "type markers", true, "", ""},
    {"type_markers_trimmed", "  type markers \r\n", true, "", ""},
    {"type_markers_needs_one_space", "type  markers", false, "", ""},
    {"main_naming_a_module", "main lib/tool.wasm", true, "lib/tool.wasm", ""},
    {"main_of_just_the_extension", "main .wasm", true, ".wasm", ""},
    {"first_entry_or_main_wins", "entry docs/pkg.kirv\nmain other.kirv", false, "", "docs/pkg.kirv"},
    {"value_trimmed_after_one_space", "main  x.kirv", false, "", "x.kirv"},
    {"tab_after_keyword_does_not_match", "main\tx.kirv", false, "", ""},
    {"empty_value_does_not_match", "main \nentry e.kirv", false, "", "e.kirv"},
    {"first_module_line_wins", "wasm a.wasm\nmain b.wasm", true, "a.wasm", ""},
    {"permissions_grant_nothing", "permissions env_read fs_read network", false, "", ""},
    {"keywords_are_case_sensitive", "Main x.kirv\nTYPE markers", false, "", ""},
};

class Manifest : public testing::TestWithParam<ManifestCase> {};

// Each case checks all three fields, so a row pins down what a line must leave untouched as well
// as what it sets.
TEST_P(Manifest, Reads) {
  const ManifestCase& c = GetParam();
  const PackageManifest manifest = read_package_manifest(c.text);
  EXPECT_EQ(manifest.plugin, c.plugin);
  EXPECT_EQ(manifest.module_path, c.module_path);
  EXPECT_EQ(manifest.document_path, c.document_path);
}

// CaseName names each instance after the row's name, so every name must be unique and made only of
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Lines, Manifest, testing::ValuesIn(MANIFEST_CASES), test_support::CaseName());

}  // namespace
}  // namespace kirv
