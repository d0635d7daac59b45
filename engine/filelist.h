// The folder scan: the files a path, a folder or a wildcard names, optionally through every
// sub-folder, as the ordered list a calculate run hashes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TFolderShare;
}

// A folder the scan could not open or read to its end (without its trailing '/'), and why.
using TScanErrorEvent = std::function<void(const std::string& Folder, const std::string& Message)>;

// What the scan saw at a found name: a regular file (Regular), a link to one (Linked: followed
// when it is opened, as the tree holds it), or anything else a file may be (Other: a dangling
// link or an entry gone since, tested when its turn comes).
enum class TFoundKind : unsigned char { Regular, Linked, Other };

// A file the scan found: its absolute path, and what the scan saw there.
using TFoundFileEvent = std::function<void(std::string&& Name, TFoundKind Kind)>;

// Asked when the scan cannot open a folder for lack of descriptors or memory: true once the
// caller has given some back (the scan then tries again), false when it has none to give.
using TScanShortageEvent = std::function<bool()>;

// Where a scan's files are opened from: the folder it searched as every found name begins
// (ShownLength bytes of it) and the same folder with its links resolved (Canonical; "" when it
// could not be resolved). A regular file found below it is opened through OpenName, which no
// link swapped in since can lead out of the tree.
struct TScanRoot {
  size_t ShownLength = 0;
  std::string Canonical;
  bool Same = false;  // the found names themselves are canonical
  // While OnFound is told of a regular file or a link: the folder the walk found it in, shared so
  // that it is opened by its name there (null when no share could be had; see
  // platform::TFolderShare). Whoever keeps a copy holds a descriptor: let go once it is hashed.
  std::shared_ptr<const platform::TFolderShare> Folder;
  // The name to open found file Name by without following links (Buffer may hold it); "" when
  // the root could not be resolved.
  const std::string& OpenName(const std::string& Name, std::string& Buffer) const;
};

// Gives OnFound the files a path, folder or wildcard names, in the order BuildFileList lists
// them; Root (when given) is set before the first. A sub-folder is entered through its parent, never through a
// link, and time and memory grow linearly with the depth of the tree. A folder the scan cannot
// open for lack of descriptors, after OnShortage (when given) has freed what it could, raises
// platform::TResourceShortage: the list is never cut short in silence.
void ScanFiles(const std::string& Spec, bool Recurse, const TFoundFileEvent& OnFound,
               const TScanErrorEvent& OnScanError = {}, const TScanShortageEvent& OnShortage = {},
               TScanRoot* Root = nullptr);

// Appends the files a path, folder or wildcard names, depth-first, as absolute paths, each name
// as the folder holds it. A folder that cannot be read adds nothing and is told to OnScanError.
// Regular, when given, receives for every entry of List whether the scan saw a regular file or a
// link to one (entries List held before are marked false).
void BuildFileList(const std::string& Spec, bool Recurse, std::vector<std::string>& List,
                   const TScanErrorEvent& OnScanError = {}, std::vector<bool>* Regular = nullptr);
