// The folder scan: expands a path, a folder or a wildcard into absolute file names, depth-first,
// through the platform's masked folder search.
#include "filelist.h"

#include "platform/platform.h"
#include "textutil.h"

namespace {

void ReportScanError(const std::string& Folder, const std::string& Message,
                     const TScanErrorEvent& OnScanError) {
  if (!OnScanError) return;
  OnScanError(Folder.size() > 1 && platform::IsPathDelimiter(Folder.back())
                  ? Folder.substr(0, Folder.size() - 1)
                  : Folder,
              Message);
}

void ScanFolder(const std::string& Folder, const std::string& Mask, bool Recurse,
                const TFoundFileEvent& OnFound, const TScanErrorEvent& OnScanError) {
  using platform::TEntryKind;
  // Sub-folder names are collected first so that only one folder is open at a time,
  // however deep the tree; the order stays depth-first in directory order.
  std::vector<std::string> SubFolders;
  auto AddFile = [&](const platform::TFolderEntry& E) {
    if (E.Kind == TEntryKind::Folder || E.Kind == TEntryKind::Special) return;
    OnFound(Folder + E.Name, E.Kind == TEntryKind::File);
  };
  auto AddFolder = [&](const platform::TFolderEntry& E) {
    if (E.Kind == TEntryKind::Folder && !E.IsLink && !E.Hidden) SubFolders.emplace_back(E.Name);
  };
  // With the mask "*" one pass over the folder finds both its files and its sub-folders.
  const bool OnePass = Recurse && Mask == "*";
  std::string Error;
  if (!platform::SearchFolder(
          Folder, Mask,
          [&](const platform::TFolderEntry& E) {
            AddFile(E);
            if (OnePass) AddFolder(E);
          },
          &Error)) {
    ReportScanError(Folder, Error, OnScanError);
    return;
  }
  if (!Recurse) return;
  if (!OnePass && !platform::SearchFolder(Folder, "*", AddFolder, &Error))
    ReportScanError(Folder, Error, OnScanError);
  for (const auto& Sub : SubFolders) {
    std::string Child = Folder;
    Child.append(Sub).push_back(platform::PathDelimiter());
    ScanFolder(Child, Mask, Recurse, OnFound, OnScanError);
  }
}

}  // namespace

void ScanFiles(const std::string& Spec, bool Recurse, const TFoundFileEvent& OnFound,
               const TScanErrorEvent& OnScanError) {
  std::string Path = platform::ExpandFileName(Trim(Spec));
  if (Path.empty()) return;
  if (platform::IsPathDelimiter(Path.back()) || platform::DirectoryExists(Path)) {
    if (!platform::IsPathDelimiter(Path.back())) Path += platform::PathDelimiter();
    Path += '*';
  }
  size_t Sep = Path.size();
  while (Sep > 0 && !platform::IsPathDelimiter(Path[Sep - 1])) --Sep;
  const std::string Folder = Path.substr(0, Sep);
  std::string Mask = Path.substr(Sep);
  if (Mask.empty()) Mask.push_back('*');
  ScanFolder(Folder, Mask, Recurse, OnFound, OnScanError);
}

void BuildFileList(const std::string& Spec, bool Recurse, std::vector<std::string>& List,
                   const TScanErrorEvent& OnScanError, std::vector<bool>* Regular) {
  if (Regular) Regular->resize(List.size(), false);
  ScanFiles(
      Spec, Recurse,
      [&](std::string&& Name, bool IsRegular) {
        List.push_back(std::move(Name));
        if (Regular) Regular->push_back(IsRegular);
      },
      OnScanError);
}
