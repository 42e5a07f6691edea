// An output folder sorted by what its entries are: the thread log, block files, drop files, the
// report's own page, and everything else. Only names and sizes are looked at here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ReportTime.h"

// What a file name says, by the worker's patterns (BlockFile.h).
struct TSampleFileName {
  bool Drop = false;
  TTimeMs Stamp = 0;        // the time in the name
  std::uint32_t Clash = 0;  // the number after the stamp when the name was taken, else 0
};

// Whether name is a block file's (stamp [_N] .dat) or a drop file's (drop stamp [_N] .dat) name.
bool ParseSampleFileName(std::string_view name, TSampleFileName& parsed);

struct TSampleFile {
  std::string Name;
  std::uint64_t Bytes = 0;
  TSampleFileName Parsed;
};

struct TFolderScan {
  std::string Folder;  // as given
  // The start of the hunt's names when the worker's folder text had no trailing separator
  // ("/data/hunt" gives "/data/hunttrd.log"): Folder is then "/data/" and Prefix "hunt". Empty
  // when the hunt has the folder to itself.
  std::string Prefix;
  bool HasLog = false;     // an entry named Prefix + trd.log is there (maybe not readable)
  bool LogIsFile = false;  // and it is a regular file (a link to one will do, as for the worker)
  std::uint64_t LogBytes = 0;
  std::vector<TSampleFile> Blocks, Drops;  // newest first; Name is the whole name in the folder
  // Symbolic links with a block or drop file's name: the worker makes its files as new files,
  // never as links, so whatever they lead to is not its file.
  std::vector<std::string> Links;
  std::vector<std::string> Others;    // regular files that are none of the above
  std::vector<std::string> NotFiles;  // folders, devices, broken links
};

// The name of the page that the report writes into the folder by default.
inline constexpr std::string_view DefaultPageName = "report.html";

// Lists folder and sorts its entries. The report's own pages (DefaultPageName, and pageName if
// given: the name of a page written elsewhere) and their temporary names are left out of Others.
// With a prefix, only the names that begin with it are the hunt's: prefix + trd.log, prefix +
// a block or drop file's name; the folder's other entries belong to others and are left out
// altogether. Raises EInOutError when the folder cannot be listed.
TFolderScan ScanFolder(const std::string& folder, const std::string& pageName = "",
                       const std::string& prefix = "");

// folder + name with one separator between them.
std::string PathIn(const std::string& folder, std::string_view name);

inline constexpr std::string_view LogFileName = "trd.log";
