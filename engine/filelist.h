// The folder scan: the files a path, a folder or a wildcard names, optionally through every
// sub-folder, as the ordered list a calculate run hashes.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A folder the scan could not open or read to its end (without its trailing '/'), and why.
using TScanErrorEvent = std::function<void(const std::string& Folder, const std::string& Message)>;

// A file the scan found: its absolute path, and whether the scan saw a regular file there.
using TFoundFileEvent = std::function<void(std::string&& Name, bool Regular)>;

// Gives OnFound the files a path, folder or wildcard names, in the order BuildFileList lists them.
void ScanFiles(const std::string& Spec, bool Recurse, const TFoundFileEvent& OnFound,
               const TScanErrorEvent& OnScanError = {});

// Appends the files a path, folder or wildcard names, depth-first, as absolute paths, each name
// as the folder holds it. A folder that cannot be read adds nothing and is told to OnScanError.
// Regular, when given, receives for every entry of List whether the scan saw a regular file
// (entries List held before are marked false).
void BuildFileList(const std::string& Spec, bool Recurse, std::vector<std::string>& List,
                   const TScanErrorEvent& OnScanError = {}, std::vector<bool>* Regular = nullptr);
