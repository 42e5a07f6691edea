// Sorting a folder's entries by the worker's file name patterns.
#include "FolderScan.h"

#include <algorithm>

#include "BlockFile.h"
#include "FileRead.h"

namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool ParseSampleFileName(std::string_view name, TSampleFileName& parsed) {
  using namespace BlockFile;
  TSampleFileName r;
  // The extension is checked and cut first, so the optional drop prefix and the stamp are read
  // from the front of what is left.
  if (name.size() < Extension.size() || name.substr(name.size() - Extension.size()) != Extension)
    return false;
  name.remove_suffix(Extension.size());
  if (name.substr(0, DropPrefix.size()) == DropPrefix) {
    r.Drop = true;
    name.remove_prefix(DropPrefix.size());
  }
  // The stamp has a fixed length, so anything after it must be the separator and a number, and
  // nothing else.
  if (name.size() < StampLength || !ParseFileStamp(name.substr(0, StampLength), r.Stamp))
    return false;
  name.remove_prefix(StampLength);
  if (!name.empty()) {
    // A number after the separator, as the worker adds it: 1, 2, ..., no leading zero.
    if (name.substr(0, ClashSeparator.size()) != ClashSeparator) return false;
    name.remove_prefix(ClashSeparator.size());
    // Leading zeros and "0" itself are refused. Nine digits are at most 999,999,999, which fits in
    // uint32_t, so stoul cannot overflow here.
    if (!AllDigits(name) || name[0] == '0' || name.size() > 9) return false;
    r.Clash = static_cast<std::uint32_t>(std::stoul(std::string(name)));
  }
  // parsed is written only on success, so a caller's value is untouched by a rejected name.
  parsed = r;
  return true;
}

std::string PathIn(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  // An existing trailing separator of either kind is kept as it is, so "a/" and "a" both give
  // "a/name".
  if (path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  return path;
}

TFolderScan ScanFolder(const std::string& folder, const std::string& pageName,
                       const std::string& prefix) {
  TFolderScan scan;
  scan.Folder = folder;
  scan.Prefix = prefix;
  // A page and the temporary names it is written under first (see PageFile.h).
  auto isPage = [&](const std::string& name) {
    for (const std::string& page : {std::string(DefaultPageName), pageName})
      if (!page.empty() && (name == page || name.rfind(page + ".tmp", 0) == 0)) return true;
    return false;
  };
  for (TFolderEntry& e : ListFolder(folder)) {
    // An empty prefix matches every name, so the whole folder is sorted.
    if (e.Name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view own = std::string_view(e.Name).substr(prefix.size());
    if (own == LogFileName) {
      scan.HasLog = true;
      scan.LogIsFile = e.IsRegular;
      scan.LogBytes = e.Size;
      continue;
    }
    TSampleFileName parsed;
    const bool sampleName = ParseSampleFileName(own, parsed);
    // Without a prefix, names that are no sample file fall through to the checks below and end up
    // in NotFiles, Others or, as a page, nowhere.
    if (!sampleName && !prefix.empty()) continue;  // another's file beside the hunt's
    // Tested before IsRegular so that a link with a sample name goes to Links, whatever it leads
    // to.
    if (sampleName && e.IsLink) {
      scan.Links.push_back(std::move(e.Name));
    } else if (!e.IsRegular) {
      scan.NotFiles.push_back(std::move(e.Name));
    } else if (sampleName) {
      (parsed.Drop ? scan.Drops : scan.Blocks).push_back({std::move(e.Name), e.Size, parsed});
    } else if (!isPage(e.Name)) {
      scan.Others.push_back(std::move(e.Name));
    }
  }
  auto newestFirst = [](const TSampleFile& a, const TSampleFile& b) {
    // Equal stamps put the higher clash number first: stamp_2, then stamp_1, then the plain stamp
    // with Clash 0.
    if (a.Parsed.Stamp != b.Parsed.Stamp) return a.Parsed.Stamp > b.Parsed.Stamp;
    return a.Parsed.Clash > b.Parsed.Clash;
  };
  std::sort(scan.Blocks.begin(), scan.Blocks.end(), newestFirst);
  std::sort(scan.Drops.begin(), scan.Drops.end(), newestFirst);
  std::sort(scan.Others.begin(), scan.Others.end());
  std::sort(scan.Links.begin(), scan.Links.end());
  std::sort(scan.NotFiles.begin(), scan.NotFiles.end());
  return scan;
}
