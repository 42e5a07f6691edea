// Where LoadSharedLibrary looks: a bare name in the program's folder first, then in the system's
// library folders, never in the current directory; a name with a folder part exactly there. The
// simulated converter library beside the test program serves as the library to find.
#include <gtest/gtest.h>

#include <filesystem>

#include "DynLib.h"
#include "TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string kLibrary = LCOMP_NAME;  // in the program's folder

bool Absolute(const std::string& folder) {
#ifdef _WIN32
  return folder.size() > 2 && (folder[1] == ':' || folder.rfind("\\\\", 0) == 0);
#else
  return !folder.empty() && folder[0] == '/';
#endif
}

bool EndsInSeparator(const std::string& folder) {
  return !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
}

// A copy of the library under a name of the test's own, in a folder of its own, made the
// current directory for the test's duration.
class DynLib : public ::testing::Test {
 protected:
  void SetUp() override { saved = fs::current_path(); }
  void TearDown() override {
    fs::current_path(saved);
#ifdef _WIN32
    // Loaded libraries cannot be deleted: unload every load, so that the folder can go.
    for (void* lib : loaded) FreeLibrary(static_cast<HMODULE>(lib));
#endif
  }
  void* Load(const std::string& name) {
    void* lib = LoadSharedLibrary(name);
    if (lib) loaded.push_back(lib);
    return lib;
  }
  // Copies the library to dir/sub/name and returns that path.
  std::string Copy(const std::string& sub, const std::string& name) {
    const std::string folder = sub.empty() ? dir.Path() : dir.Prefix() + sub;
    fs::create_directories(Utf8Path(folder));
    const std::string path = folder + "/" + name;
    fs::copy_file(Utf8Path(ProgramFolder() + kLibrary), Utf8Path(path));
    return path;
  }
  static std::string LibraryFile(const std::string& stem) {
#ifdef _WIN32
    return stem + ".dll";
#else
    return "lib" + stem + ".so";
#endif
  }

  TTempDir dir;
  fs::path saved;
  std::vector<void*> loaded;
};

TEST_F(DynLib, SearchFoldersAreTheProgramsThenTheSystemsNeverTheCurrentOne) {
  const std::vector<std::string> folders = LibraryFolders();
  ASSERT_GE(folders.size(), 2u);
  EXPECT_EQ(folders.front(), ProgramFolder());
  fs::current_path(Utf8Path(dir.Path()));
  const fs::path current = fs::canonical(fs::current_path());
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(Absolute(folder));
    EXPECT_TRUE(EndsInSeparator(folder));
    std::error_code ec;
    EXPECT_FALSE(fs::equivalent(Utf8Path(folder), current, ec));
  }
}

TEST_F(DynLib, BareNameIsFoundInTheProgramsFolder) {
  ASSERT_TRUE(Absolute(ProgramFolder()));
  void* bare = Load(kLibrary);
  ASSERT_NE(bare, nullptr);
  EXPECT_NE(GetSharedSymbol(bare, "CreateInstance"), nullptr);
  // The very module that the full name loads.
  EXPECT_EQ(Load(ProgramFolder() + kLibrary), bare);
}

TEST_F(DynLib, BareNameIsFoundInTheSystemsFolders) {
#ifdef _WIN32
  EXPECT_NE(Load("version.dll"), nullptr);
#else
  EXPECT_NE(Load("libc.so.6"), nullptr);
#endif
  EXPECT_EQ(Load(LibraryFile("e2010-no-such-library")), nullptr);
}

TEST_F(DynLib, BareNameIsNeverLoadedFromTheCurrentDirectory) {
  const std::string name = LibraryFile("e2010probe-cwd");
  const std::string path = Copy("", name);
  fs::current_path(Utf8Path(dir.Path()));
  EXPECT_EQ(Load(name), nullptr);
  // Named with its folder, the current one included, it loads.
  void* here = Load("./" + name);
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(Load(path), here);
}

TEST_F(DynLib, NameWithAFolderLoadsFromExactlyThere) {
  // Absent from that folder, the library is not looked for elsewhere, not even beside the program.
  EXPECT_EQ(Load(dir.Prefix() + kLibrary), nullptr);
  const std::string path = Copy("sub", LibraryFile("e2010probe-folder"));
  void* lib = Load(path);
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(GetSharedSymbol(lib, "CreateInstance"), nullptr);
  EXPECT_NE(lib, Load(kLibrary));  // a module of its own
  // A relative folder part counts from the current directory.
  fs::current_path(Utf8Path(dir.Path()));
  EXPECT_EQ(Load("sub/" + LibraryFile("e2010probe-folder")), lib);
}

TEST_F(DynLib, LibraryInACyrillicFolderIsLoaded) {
  const std::string path = Copy("библиотека", LibraryFile("e2010probe-cyrillic"));
  void* lib = Load(path);
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(GetSharedSymbol(lib, "CreateInstance"), nullptr);
}

}  // namespace
