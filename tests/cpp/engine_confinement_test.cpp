/*
 * Tests three helpers. jail_path resolves a path against a base directory and either returns it or
 * refuses with a SECURITY message. check_file_size refuses files over MAX_ENGINE_FILE_BYTES, and
 * fmt_io_err words read failures. Tree builds a fresh temporary directory with files and symlinks
 * inside and outside a base, and WorkingDirectory moves into that base for the test's lifetime, so
 * relative bases resolve inside the tree. Each jail case runs twice, once with the base as written
 * and once made absolute, and the accepted path is compared after normalising both sides.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "engine/confinement.hpp"
#include "kirv/io.hpp"

namespace kirv {
namespace {

namespace fs = std::filesystem;

// A tree in a fresh temporary directory:
//   secret.kirv                  outside the base
//   base_evil/x.kirv             a sibling that shares the base's name as a prefix
//   base/a.kirv  base/sub/b.kirv
//   base/link_out -> ../secret.kirv     base/link_in -> a.kirv
//   base/dir_out -> ..                  base/dangling -> ../not_there.kirv
class Tree {
 public:
  // mkdtemp fills in the X's in place, so the pattern string is its own buffer. The root is
  // canonicalised so that expected paths built from it match resolved ones.
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "kirv-jail-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "base" / "sub");
    fs::create_directories(root_ / "base_evil");
    // Every file holds the same small content, since only its place in the tree matters.
    for (const char* file : {"secret.kirv", "base_evil/x.kirv", "base/a.kirv", "base/sub/b.kirv"}) {
      std::ofstream(root_ / file) << "k v\n";
    }
    // Symlink targets are relative to base, the directory holding the link. link_out and dir_out
    // lead above it, link_in stays inside, and dangling names a file that is never created.
    fs::create_symlink("../secret.kirv", root_ / "base" / "link_out");
    fs::create_symlink("a.kirv", root_ / "base" / "link_in");
    fs::create_directory_symlink("..", root_ / "base" / "dir_out");
    fs::create_symlink("../not_there.kirv", root_ / "base" / "dangling");
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  // Removal errors are swallowed so cleanup cannot throw from a destructor.
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }
  fs::path base() const { return root_ / "base"; }

 private:
  fs::path root_;
};

// Runs relative bases against the tree's base directory and restores the
// previous working directory afterwards.
class WorkingDirectory {
 public:
  // previous_ is captured before the body changes directory so the destructor can return there.
  // Copying is deleted so the restore cannot run twice.
  explicit WorkingDirectory(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

struct Accepted {
  std::string_view under_base;  // the expected path, relative to the tree's base
};
struct Refused {
  std::string_view message;
};

struct JailCase {
  std::string_view name;
  std::string_view base;  // relative to the working directory, which is the tree's base
  std::string_view path;
  // Holds either the accepted path under the tree's base or the exact refusal text.
  std::variant<Accepted, Refused> expected;
};

void PrintTo(const JailCase& c, std::ostream* os) { *os << c.name; }

// Names each instantiation after its case, so failures read like
// Paths/JailPathTest.ConfinesToBase/symlink_out.
std::string case_name(const ::testing::TestParamInfo<JailCase>& info) { return std::string(info.param.name); }

class JailPathTest : public ::testing::TestWithParam<JailCase> {};

// The base is passed separately from the case so the absolute-base test can supply a rewritten
// base for the same expectations.
void expect_jail(const Tree& tree, std::string_view base, const JailCase& c) {
  Result<std::string> result = jail_path(base, c.path);
  if (const auto* accepted = std::get_if<Accepted>(&c.expected)) {
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // A base that cannot be canonicalised keeps its relative spelling.
    EXPECT_EQ(fs::absolute(result.value()).lexically_normal(), (tree.base() / accepted->under_base).lexically_normal());
  } else {
    // On an unexpected success the returned path is printed.
    ASSERT_FALSE(result.has_value()) << result.value();
    EXPECT_EQ(result.error().message, std::get<Refused>(c.expected).message);
  }
}

TEST_P(JailPathTest, ConfinesToBase) {
  const Tree tree;
  // With the working directory at the tree's base, a base of ".", "" or "sub" resolves inside the
  // tree.
  const WorkingDirectory cwd(tree.base());
  expect_jail(tree, GetParam().base, GetParam());
}

// The same cases hold when the base is written as an absolute path.
TEST_P(JailPathTest, ConfinesToAbsoluteBase) {
  const Tree tree;
  const WorkingDirectory cwd(tree.base());
  // An empty base is spelled "." before being made absolute, so it still names the working
  // directory.
  const fs::path absolute = fs::absolute(GetParam().base.empty() ? "." : GetParam().base);
  expect_jail(tree, absolute.string(), GetParam());
}

// A path that resolves outside the base "escapes base directory". That covers '..', a symlinked
// file or directory, and a sibling whose name merely starts with the base's name. A path
// containing '..' that cannot be canonicalised, even inside a name like a..b.kirv, is "path
// traversal detected". A leading '/' or '\' is refused as rooted, and missing files inside the
// base are accepted.
INSTANTIATE_TEST_SUITE_P(
    Paths, JailPathTest,
    ::testing::Values(
        JailCase{"rooted", ".", "/etc/passwd", Refused{"SECURITY: rooted paths are not allowed: '/etc/passwd'"}},
        JailCase{"rooted_backslash", ".", "\\a.kirv", Refused{"SECURITY: rooted paths are not allowed: '\\a.kirv'"}},
        JailCase{"dotdot_existing", ".", "../secret.kirv",
                 Refused{"SECURITY: path escapes base directory: '../secret.kirv'"}},
        JailCase{"dotdot_missing", ".", "../nothing.kirv",
                 Refused{"SECURITY: path traversal detected: '../nothing.kirv'"}},
        JailCase{"dotdot_inside_missing", ".", "sub/../nothing.kirv",
                 Refused{"SECURITY: path traversal detected: 'sub/../nothing.kirv'"}},
        JailCase{"dotdot_in_a_name_missing", ".", "a..b.kirv",
                 Refused{"SECURITY: path traversal detected: 'a..b.kirv'"}},
        JailCase{"sibling_sharing_prefix", ".", "../base_evil/x.kirv",
                 Refused{"SECURITY: path escapes base directory: '../base_evil/x.kirv'"}},
        JailCase{"symlink_out", ".", "link_out", Refused{"SECURITY: path escapes base directory: 'link_out'"}},
        JailCase{"directory_symlink_out", ".", "dir_out/secret.kirv",
                 Refused{"SECURITY: path escapes base directory: 'dir_out/secret.kirv'"}},
        // A name with a NUL cannot be canonicalised, even when its part before
        // the NUL exists; the read refuses it later.
        JailCase{"nul_byte", ".", std::string_view("a.kirv\0/x", 9), Accepted{std::string_view("a.kirv\0/x", 9)}},
        JailCase{"nul_byte_with_dotdot", ".", std::string_view("../a\0", 5),
                 Refused{std::string_view("SECURITY: path traversal detected: '../a\0'", 42)}},
        JailCase{"existing", ".", "a.kirv", Accepted{"a.kirv"}},
        JailCase{"nested", ".", "sub/b.kirv", Accepted{"sub/b.kirv"}},
        JailCase{"dotdot_back_inside", ".", "sub/../a.kirv", Accepted{"a.kirv"}},
        JailCase{"dot_segment", ".", "./sub//b.kirv", Accepted{"sub/b.kirv"}},
        JailCase{"symlink_in", ".", "link_in", Accepted{"a.kirv"}},
        JailCase{"missing_inside", ".", "missing.kirv", Accepted{"missing.kirv"}},
        JailCase{"missing_nested", ".", "sub/missing.kirv", Accepted{"sub/missing.kirv"}},
        // Refused once its target exists; until then the read reports it missing.
        JailCase{"dangling_symlink", ".", "dangling", Accepted{"dangling"}},
        // An empty base confines exactly like ".".
        JailCase{"empty_base_dotdot_existing", "", "../secret.kirv",
                 Refused{"SECURITY: path escapes base directory: '../secret.kirv'"}},
        JailCase{"empty_base_dotdot_missing", "", "../nothing.kirv",
                 Refused{"SECURITY: path traversal detected: '../nothing.kirv'"}},
        JailCase{"empty_base_symlink_out", "", "link_out",
                 Refused{"SECURITY: path escapes base directory: 'link_out'"}},
        JailCase{"empty_base_existing", "", "a.kirv", Accepted{"a.kirv"}},
        JailCase{"empty_base_missing", "", "missing.kirv", Accepted{"missing.kirv"}},
        JailCase{"relative_base", "sub", "b.kirv", Accepted{"sub/b.kirv"}},
        JailCase{"relative_base_escape", "sub", "../a.kirv",
                 Refused{"SECURITY: path escapes base directory: '../a.kirv'"}},
        JailCase{"relative_base_with_dotdot", "sub/..", "a.kirv", Accepted{"a.kirv"}},
        // A base that cannot be canonicalised is used as written.
        JailCase{"missing_base", "no_such_dir", "x.kirv", Accepted{"no_such_dir/x.kirv"}},
        JailCase{"missing_base_dotdot", "no_such_dir", "../a.kirv",
                 Refused{"SECURITY: path traversal detected: '../a.kirv'"}}),
    case_name);

TEST(CheckFileSizeTest, RefusesOnlyWhatExceedsTheLimit) {
  const Tree tree;
  const fs::path at_limit = tree.base() / "at_limit.kirv";
  const fs::path over_limit = tree.base() / "over_limit.kirv";
  // Sparse files: the size is what counts, not the blocks on disk.
  std::ofstream(at_limit).close();
  std::ofstream(over_limit).close();
  // The files are sized exactly at the limit and one byte over it. The expected messages show the
  // limit as 10485760 and quote the file size before it.
  fs::resize_file(at_limit, MAX_ENGINE_FILE_BYTES);
  fs::resize_file(over_limit, MAX_ENGINE_FILE_BYTES + 1);
  // The symlink's refusal carries its target's size, so check_file_size follows the link.
  fs::create_symlink(over_limit, tree.base() / "big_link");

  // The refusal's text, or nothing when the size passes.
  auto size_refusal = [](const std::string& path) -> std::optional<std::string> {
    // Status converts to true when the size passes.
    Status checked = check_file_size(path);
    if (checked) return std::nullopt;
    return checked.error().message;
  };
  EXPECT_EQ(size_refusal(at_limit.string()), std::nullopt);
  EXPECT_EQ(size_refusal(over_limit.string()), "SECURITY: file too large (10485761 bytes, max 10485760)");
  EXPECT_EQ(size_refusal((tree.base() / "big_link").string()),
            "SECURITY: file too large (10485761 bytes, max 10485760)");
  EXPECT_EQ(size_refusal((tree.base() / "a.kirv").string()), std::nullopt);
  // Nothing to measure: the read that follows reports the real problem.
  EXPECT_EQ(size_refusal((tree.base() / "missing.kirv").string()), std::nullopt);
  // An empty path is passed through as well.
  EXPECT_EQ(size_refusal(""), std::nullopt);
}

struct IoErrorCase {
  std::string_view name;
  int os_error;
  std::string_view expected;  // empty: the failure's own message
};

void PrintTo(const IoErrorCase& c, std::ostream* os) { *os << c.name; }

class FmtIoErrTest : public ::testing::TestWithParam<IoErrorCase> {};

TEST_P(FmtIoErrTest, WordsReadFailure) {
  // fmt_os_error supplies the system text for the code, and the Failure keeps the code beside that
  // text.
  const Failure failure{fmt_os_error(GetParam().os_error), GetParam().os_error};
  const std::string expected = GetParam().expected.empty() ? failure.message : std::string(GetParam().expected);
  EXPECT_EQ(fmt_io_err(failure, "dir/x.kirv"), expected);
}

// Only a missing file and EACCES or EPERM get wording that includes the path. Other codes keep the
// failure's own message.
INSTANTIATE_TEST_SUITE_P(Errors, FmtIoErrTest,
                         ::testing::Values(IoErrorCase{"missing", ENOENT, "file not found: dir/x.kirv"},
                                           IoErrorCase{"access", EACCES, "permission denied: dir/x.kirv"},
                                           IoErrorCase{"not_permitted", EPERM, "permission denied: dir/x.kirv"},
                                           IoErrorCase{"directory", EISDIR, ""}, IoErrorCase{"io", EIO, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The failures read_text_file really gives, worded for the path as written.
TEST(FmtIoErrTest, WordsRealReadFailures) {
  const Tree tree;
  // The file holds a byte sequence that is not valid UTF-8, so read_text_file refuses it.
  std::ofstream(tree.base() / "latin1.kirv") << "caf\xE9\n";

  Result<std::string> missing = read_text_file((tree.base() / "missing.kirv").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(fmt_io_err(missing.error(), "missing.kirv"), "file not found: missing.kirv");

  Result<std::string> invalid = read_text_file((tree.base() / "latin1.kirv").string());
  ASSERT_FALSE(invalid.has_value());
  // The invalid-UTF-8 failure keeps its fixed message without the path.
  EXPECT_EQ(fmt_io_err(invalid.error(), "latin1.kirv"), INVALID_UTF8_MESSAGE);

  Result<std::string> directory = read_text_file(tree.base().string());
  ASSERT_FALSE(directory.has_value());
  // Reading the directory fails with the system's EISDIR text, so the code reaches fmt_io_err
  // inside the Failure.
  EXPECT_EQ(fmt_io_err(directory.error(), "base"), fmt_os_error(EISDIR));
}

}  // namespace
}  // namespace kirv
