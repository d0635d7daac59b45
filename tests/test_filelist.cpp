// Tests of file-list building on a real temporary tree: masks, recursion order, hidden
// folders, links and special files, relative paths; trees changed during the walk, trees deeper
// than the path limit.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <map>

#include "engine_support.h"
#include "platform/platform.h"
#include "test_support.h"
#include "filelist.h"
#include "hashfile.h"
#include "hashkinds.h"
#include "hashrun.h"

using namespace testsupport;

namespace {

std::vector<std::string> List(const std::string& Spec, bool Recurse) {
  std::vector<std::string> L;
  BuildFileList(Spec, Recurse, L);
  return L;
}

std::vector<std::string> Sorted(std::vector<std::string> L) {
  std::sort(L.begin(), L.end());
  return L;
}

// Names of a folder in the order readdir gives them.
std::vector<std::string> ReaddirOrder(const std::string& Folder) {
  std::vector<std::string> Names;
  DIR* D = ::opendir(Folder.c_str());
  while (dirent* E = ::readdir(D)) {
    std::string N = E->d_name;
    if (N != "." && N != "..") Names.push_back(N);
  }
  ::closedir(D);
  return Names;
}

class FileListTree : public ::testing::Test {
protected:
  // root: a.txt b.bin .hidden.txt fifo sock dangling->nowhere linkdir->sub1 sub1/ sub2.txt/ .hid/
  void SetUp() override {
    R = Dir.Path();
    for (const char* F : {"a.txt", "b.bin", ".hidden.txt", "sub1/c.txt", "sub1/deep/d.txt",
                          "sub1/deep/a.txt", "sub2.txt/e.bin", "sub2.txt/f.txt", ".hid/g.txt"}) {
      std::string P = R + "/" + F;
      ::mkdir(P.substr(0, P.rfind('/')).c_str(), 0755);
      WriteFile(P, F);
    }
    ::mkfifo((R + "/fifo").c_str(), 0644);
    ::symlink("nowhere", (R + "/dangling").c_str());
    ::symlink("sub1", (R + "/linkdir").c_str());
    ::symlink("..", (R + "/sub1/up").c_str());
    Sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Addr{};
    Addr.sun_family = AF_UNIX;
    std::snprintf(Addr.sun_path, sizeof Addr.sun_path, "%s/sock", R.c_str());
    ::bind(Sock, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr);
  }
  void TearDown() override { ::close(Sock); }

  TTempDir Dir;
  std::string R;
  int Sock = -1;
};

}  // namespace

TEST(FileListMask, Matching) {
  struct Case {
    std::string Name, Mask;
    bool Match;
  } Cases[] = {
      {"a.txt", "*", true},
      {"a.txt", "*.txt", true},
      {"a.txt", "*.TXT", false},
      {"noext", "*.*", true},
      {"a.txt", "?.txt", true},
      {"ab.txt", "?.txt", false},
      {"", "*", true},
      {"abc", "a*c", true},
      {"ac", "a*?c", false},
      {"aXbXc", "a*b*c", true},
      {"[x]", "[x]", true},
      {"x", "[x]", false},
      {"a.txt.bak", "*.txt", false},
      {std::string(200, 'a'), std::string(30, '*') + "b", false},
      // '*' and '?' of the mask are wildcards even where the name holds the same character.
      {"a*b", "a*", true},
      {"*a", "*", true},
      {"a?b", "a?b", true},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(platform::MatchesMask(C.Name, C.Mask), C.Match) << C.Name << " " << C.Mask;
}

// '?' matches one character: a whole UTF-8 sequence of 2, 3 or 4 bytes, or a single byte where no
// valid sequence starts (another encoding's byte, a stray continuation byte, a sequence cut short
// or overlong). '*' gives back whole characters, and a literal matches whole characters only.
TEST(FileListMask, QuestionMarkMatchesOneUtf8Character) {
  const std::string E2 = "\xC3\xA9";             // e acute
  const std::string Euro = "\xE2\x82\xAC";       // euro sign
  const std::string Smile = "\xF0\x9F\x98\x80";  // U+1F600
  struct Case {
    std::string Name, Mask;
    bool Match;
  } Cases[] = {
      {"caf" + E2, "caf?", true},
      {"caf" + E2, "caf??", false},
      {"caf" + E2 + ".txt", "ca??.txt", true},
      {Euro, "?", true},
      {Euro, "??", false},
      {"a" + Euro + "b", "a?b", true},
      {Smile, "?", true},
      {Smile + "x", "??", true},
      {Smile, "??", false},
      // Bytes that start no valid sequence: one character each.
      {"caf\xE9", "caf?", true},  // Latin-1 e acute
      {"\xFF\xFE", "??", true},
      {"\xFF\xFE", "?", false},
      {"\x80\xBF", "??", true},
      {"caf\xC3", "caf?", true},  // cut short at the end
      {"caf\xE2\x82", "caf?", false},
      {"caf\xE2\x82", "caf??", true},
      {"\xC3x", "?x", true},  // cut short by an ASCII byte, which stays a character of its own
      {"\xF0\x9F\x98x", "???x", true},
      {"\xC0\xAF", "?", false},  // overlong '/'
      {"\xC0\xAF", "??", true},
      {"\xF4\x90\x80\x80", "????", true},  // above U+10FFFF
      // '*' followed by '?' counts characters, however many bytes they take.
      {E2, "*?", true},
      {E2, "*??", false},
      {E2, "?*?", false},
      {E2 + Euro + Smile, "*???", true},
      {E2 + Euro + Smile, "*????", false},
      {"x" + Smile, "*?", true},
      {E2 + E2 + "a", "*?a", true},
      // A literal never matches part of a character, on either side.
      {E2, "*\xA9", false},
      {E2, "\xC3?", false},
      {E2, "*" + E2, true},
      {Euro, "\xE2*", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(platform::MatchesMask(C.Name, C.Mask), C.Match)
        << testing::PrintToString(C.Name) << " " << testing::PrintToString(C.Mask);
}

TEST_F(FileListTree, FolderListsFilesButNoFoldersOrSpecialFiles) {
  const std::vector<std::string> Expected = {R + "/.hidden.txt", R + "/a.txt", R + "/b.bin",
                                             R + "/dangling"};
  EXPECT_EQ(Sorted(List(R, false)), Expected);
  EXPECT_EQ(Sorted(List(R + "/", false)), Expected);
  EXPECT_EQ(Sorted(List("  " + R + "/* \t", false)), Expected);
  // Within a folder the order is the directory's own.
  std::vector<std::string> InOrder;
  for (const auto& N : ReaddirOrder(R))
    if (std::find(Expected.begin(), Expected.end(), R + "/" + N) != Expected.end())
      InOrder.push_back(R + "/" + N);
  EXPECT_EQ(List(R, false), InOrder);
}

TEST_F(FileListTree, RecursionIsDepthFirstAndSkipsHiddenFoldersAndLinks) {
  const std::vector<std::string> L = List(R + "/*.txt", true);
  // Each folder's files come as one run, before the files of its sub-folders.
  std::map<std::string, std::vector<std::string>> ByFolder;
  std::vector<std::string> FolderOrder;
  for (const auto& P : L) {
    const std::string F = P.substr(0, P.rfind('/'));
    if (FolderOrder.empty() || FolderOrder.back() != F) FolderOrder.push_back(F);
    ByFolder[F].push_back(P.substr(P.rfind('/') + 1));
  }
  // sub2.txt matches the mask but is a folder: entered, never listed itself.
  EXPECT_EQ(Sorted(L),
            Sorted({R + "/a.txt", R + "/.hidden.txt", R + "/sub1/c.txt", R + "/sub1/deep/d.txt",
                    R + "/sub1/deep/a.txt", R + "/sub2.txt/f.txt"}));
  ASSERT_EQ(FolderOrder.size(), 4u) << "a folder's files were split up";
  EXPECT_EQ(FolderOrder[0], R);
  // sub1 and its child deep are adjacent, in pre-order.
  const auto Sub1 = std::find(FolderOrder.begin(), FolderOrder.end(), R + "/sub1");
  ASSERT_NE(Sub1, FolderOrder.end());
  EXPECT_EQ(*(Sub1 + 1), R + "/sub1/deep");
}

TEST_F(FileListTree, FileSpecificationsAndRelativePaths) {
  EXPECT_EQ(List(R + "/a.txt", false), (std::vector<std::string>{R + "/a.txt"}));
  EXPECT_EQ(Sorted(List(R + "/a.txt", true)), Sorted({R + "/a.txt", R + "/sub1/deep/a.txt"}));
  EXPECT_TRUE(List(R + "/*.none", true).empty());
  EXPECT_TRUE(List(R + "/nothing/here", false).empty());
  EXPECT_TRUE(List("", true).empty());
  EXPECT_TRUE(List(R + "/fifo", false).empty());
  EXPECT_EQ(List(R + "/.hid", false), (std::vector<std::string>{R + "/.hid/g.txt"}));
  EXPECT_EQ(List(R + "/linkdir/deep/../c.txt", false),
            (std::vector<std::string>{R + "/linkdir/c.txt"}));
  char Old[4096];
  ASSERT_NE(::getcwd(Old, sizeof Old), nullptr);
  ASSERT_EQ(::chdir((R + "/sub1").c_str()), 0);
  const auto Relative = List("*.txt", false);
  const auto Parent = List("..//./b.bin", false);
  ASSERT_EQ(::chdir(Old), 0);
  EXPECT_EQ(Relative, (std::vector<std::string>{R + "/sub1/c.txt"}));
  EXPECT_EQ(Parent, (std::vector<std::string>{R + "/b.bin"}));
}

TEST(FileListDeep, ThousandLevelsAreScanned) {
  TTempDir Dir;
  std::string P = Dir.Path();
  for (int I = 0; I < 1000; ++I) {
    P += "/d";
    ASSERT_EQ(::mkdir(P.c_str(), 0755), 0);
  }
  WriteFile(P + "/leaf", "x");
  EXPECT_EQ(List(Dir.Path(), true), (std::vector<std::string>{P + "/leaf"}));
}

// The scan tells which names it saw as regular files (they need no existence test of their
// own); a dangling link is listed but not marked, and names already in the list stay unmarked.
TEST_F(FileListTree, RegularFlagsFollowTheEntries) {
  std::vector<std::string> L = {"earlier"};
  std::vector<bool> Regular;
  BuildFileList(R, true, L, {}, &Regular);
  ASSERT_EQ(Regular.size(), L.size());
  EXPECT_FALSE(Regular[0]);
  for (size_t I = 1; I < L.size(); ++I) EXPECT_EQ(Regular[I], L[I] != R + "/dangling") << L[I];
  // Hashing a marked name that went away since is still "NOT FOUND" for every kind.
  WriteFile(R + "/gone", "x");
  ::unlink((R + "/gone").c_str());
  for (THashAlgo Algo : {haCRC, haMD5, haSHA512})
    EXPECT_EQ(Text(HashFile(Algo, TFileRef::Path(R + "/gone"))), "NOT FOUND");
  EXPECT_EQ(Text(HashFile(haMD5, TFileRef::Path(R + "/a.txt"))), HashText(haMD5, R + "/a.txt"));
}

// ---- a tree changed while it is walked or hashed ----

namespace {

// Makes Path a symbolic link to Target in place of what it was (kept as Path + ".old").
void SwapForLink(const std::string& Path, const std::string& Target) {
  ASSERT_EQ(::rename(Path.c_str(), (Path + ".old").c_str()), 0) << Path;
  ASSERT_EQ(::symlink(Target.c_str(), Path.c_str()), 0) << Path;
}

}  // namespace

// A sub-folder swapped for a link to a folder outside the tree after its parent was listed is
// not entered: no name of the decoy's is ever found, however deep the swap (at depth 40 the
// walk has closed and reopens some of the folders it holds).
TEST(FileListChanged, AFolderSwappedForALinkIsNotEntered) {
  TTempDir Dir;
  const std::string Outside = Dir / "outside", Tree = Dir / "tree";
  for (const char* F : {"sub/decoy.txt", "sub/l0/decoy.txt"}) {
    std::filesystem::create_directories(Outside + "/" + std::string(F).substr(0, 3));
    WriteFile(Outside + "/" + F, "outside");
  }
  std::filesystem::create_directories(Outside + "/sub/l0");
  for (const size_t Depth : {0u, 1u, 40u}) {
    SCOPED_TRACE(Depth);
    std::filesystem::remove_all(Tree);
    // Each level holds a file, an empty folder beside the next level, and the next level.
    std::string Level = Tree;
    for (size_t I = 0; I <= Depth; ++I) {
      std::filesystem::create_directories(Level + "/empty");
      WriteFile(Level + "/f.txt", "in");
      if (I < Depth) Level += "/l" + std::to_string(I);
    }
    std::filesystem::create_directories(Level + "/sub");
    WriteFile(Level + "/sub/inside.txt", "in");
    const std::string Swapped = Level + "/sub";
    bool Done = false;
    std::vector<std::string> Found;
    ScanFiles(Tree, true, [&](std::string&& Name, TFoundKind) {
      // The files of Swapped's parent are found before Swapped is opened.
      if (!Done && Name == Level + "/f.txt") {
        SwapForLink(Swapped, Outside + "/sub");
        Done = true;
      }
      Found.push_back(std::move(Name));
    });
    ASSERT_TRUE(Done);
    for (const auto& N : Found) EXPECT_EQ(N.find("decoy"), std::string::npos) << N;
    EXPECT_EQ(std::count_if(Found.begin(), Found.end(),
                            [](const std::string& N) { return N.ends_with("/f.txt"); }),
              static_cast<long>(Depth + 1));
  }
}

// A file the scan found is hashed where it was found: the file or a folder on its path swapped
// for a link since (to a decoy outside the tree) gives "NOT FOUND", never the decoy's digest. A
// link to a file that the scan found as a link is followed, through no other; a link the user's
// own path holds above the tree is followed as before.
TEST(FileListChanged, AFoundFileIsOpenedWithoutFollowingLinksSwappedIn) {
  TTempDir Dir;
  const std::string Outside = Dir / "outside";
  std::filesystem::create_directories(Outside + "/d");
  for (const char* F : {"/d/f.txt", "/d/lnk", "/f.txt"}) WriteFile(Outside + F, "decoy");
  struct Case {
    const char* Swap;    // what is swapped for a link, under the tree
    const char* Target;  // the decoy it then points to, under Outside
    bool FileGone, LinkGone;
  } Cases[] = {{"d/f.txt", "f.txt", true, false},
               {"d", "d", true, true},
               {"target.txt", "f.txt", false, false},
               {"", "", false, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Swap);
    const std::string Real = Dir / "real", Shown = Dir / "shown";
    std::filesystem::remove_all(Real);
    std::filesystem::remove(Shown);
    std::filesystem::create_directories(Real + "/d");
    WriteFile(Real + "/d/f.txt", "inside");
    WriteFile(Real + "/target.txt", "target");
    ASSERT_EQ(::symlink((Real + "/target.txt").c_str(), (Real + "/d/lnk").c_str()), 0);
    ASSERT_EQ(::symlink(Real.c_str(), Shown.c_str()), 0);  // the user's path holds a link
    std::map<std::string, TFoundKind> Found;
    TScanRoot Root;
    ScanFiles(
        Shown + "/d", true, [&](std::string&& Name, TFoundKind Kind) { Found[Name] = Kind; }, {},
        {}, &Root);
    ASSERT_EQ(Found, (std::map<std::string, TFoundKind>{{Shown + "/d/f.txt", TFoundKind::Regular},
                                                        {Shown + "/d/lnk", TFoundKind::Linked}}));
    const std::string File = HashText(haMD5, Real + "/d/f.txt"),
                      Link = HashText(haMD5, Real + "/target.txt");
    if (*C.Swap) SwapForLink(Real + "/" + C.Swap, Outside + "/" + C.Target);
    for (const auto& [Name, Kind] : Found) {
      std::string Buffer;
      const bool Gone = Kind == TFoundKind::Regular ? C.FileGone : C.LinkGone;
      const std::string Expected = Kind == TFoundKind::Regular ? File : Link;
      const std::string Result = Text(HashFile(
          haMD5, TFileRef::NoLinks(Name, Root.OpenName(Name, Buffer), Kind == TFoundKind::Linked)));
      if (C.Swap == std::string("target.txt") && Kind == TFoundKind::Linked)
        EXPECT_EQ(Result, HashText(haMD5, Outside + "/f.txt")) << Name;  // the link's own target
      else
        EXPECT_EQ(Result, Gone ? "NOT FOUND" : Expected) << Name;
    }
    for (THashAlgo Algo : {haCRC, haSHA512}) {
      std::string Buffer;
      const std::string Name = Shown + "/d/f.txt";
      EXPECT_EQ(Text(HashFile(Algo, TFileRef::NoLinks(Name, Root.OpenName(Name, Buffer)))),
                C.FileGone ? "NOT FOUND" : HashText(Algo, Real + "/d/f.txt"))
          << HashName(Algo);
    }
  }
}

// A file the scan found is opened by its name in the folder the walk opened (a share of its
// descriptor), and a regular one is not asked its type at the open: the file swapped since for a
// link, a FIFO or a folder gives "NOT FOUND" for every kind (the FIFO not waited on), and its
// folder swapped for a link leads to the file found where it now is, never to the decoy.
TEST(FileListChanged, AFileOpenedInItsFolderIsTheOneFoundOrNone) {
  TTempDir Dir;
  const std::string Outside = Dir / "outside", Real = Dir / "real";
  std::filesystem::create_directories(Outside + "/d");
  WriteFile(Outside + "/d/f.txt", "decoy");
  WriteFile(Outside + "/f.txt", "decoy");
  for (const std::string Swap : {"", "link", "fifo", "folder", "d"}) {
    SCOPED_TRACE(Swap);
    std::filesystem::remove_all(Real);
    std::filesystem::create_directories(Real + "/d");
    WriteFile(Real + "/d/f.txt", RandomBytes(300000, 3));  // longer than one read
    WriteFile(Real + "/d/e", "");                          // the empty read asks the system
    struct TFound {
      std::string Name;
      std::shared_ptr<const platform::TFolderShare> Folder;
    };
    std::map<std::string, TFound> Found;
    TScanRoot Root;
    ScanFiles(
        Real + "/d", false,
        [&](std::string&& Name, TFoundKind Kind) {
          EXPECT_EQ(Kind, TFoundKind::Regular);
          Found[ExtractFileName(Name)] = {Name, Root.Folder};
        },
        {}, {}, &Root);
    ASSERT_EQ(Found.size(), 2u);
    if (!Found["e"].Folder) GTEST_SKIP() << "no folder shares under this descriptor limit";
    EXPECT_EQ(Found["e"].Folder, Found["f.txt"].Folder);  // one share for the folder's files
    const std::string Moved = Swap == "d" ? Real + "/d.old" : Real + "/d";
    std::map<THashAlgo, std::string> Whole, Empty;
    for (THashAlgo Algo : {haCRC, haMD5, haSHA512}) {
      Whole[Algo] = HashText(Algo, Real + "/d/f.txt");
      Empty[Algo] = HashText(Algo, Real + "/d/e");
    }
    const std::string F = Real + "/d/f.txt";
    if (Swap == "link") SwapForLink(F, Outside + "/f.txt");
    if (Swap == "fifo") ASSERT_TRUE(::unlink(F.c_str()) == 0 && ::mkfifo(F.c_str(), 0644) == 0);
    if (Swap == "folder") ASSERT_TRUE(::unlink(F.c_str()) == 0 && ::mkdir(F.c_str(), 0755) == 0);
    if (Swap == "d") SwapForLink(Real + "/d", Outside + "/d");
    const bool Gone = Swap == "link" || Swap == "fifo" || Swap == "folder";
    for (THashAlgo Algo : {haCRC, haMD5, haSHA512}) {
      SCOPED_TRACE(HashName(Algo));
      int64_t Total = -1;
      const THashProgressEvent Progress = [&](const std::string&, int64_t, int64_t T) {
        Total = T;
      };
      EXPECT_EQ(Text(HashFile(
                    Algo, TFileRef::InFolder(Found["f.txt"].Name, *Found["f.txt"].Folder, "f.txt"),
                    {&Progress})),
                Gone ? "NOT FOUND" : Whole[Algo]);
      if (Algo == haSHA512 && !Gone) EXPECT_EQ(Total, 300000);  // asked once the read filled
      EXPECT_EQ(Text(HashFile(Algo, TFileRef::InFolder(Found["e"].Name, *Found["e"].Folder, "e"))),
                Empty[Algo]);
    }
    EXPECT_EQ(ReadFile(Moved + "/e"), "");
  }
}

// The folders a scan shares with its files are let go as the files are hashed: a run over more
// folders than may be shared at once hashes every file alike and leaves no descriptor open.
TEST(FileListShares, ARunLeavesNoDescriptorOpen) {
  TTempDir Dir;
  for (int D = 0; D < 300; ++D) {
    const std::string Sub = Dir / ("d" + std::to_string(D));
    ::mkdir(Sub.c_str(), 0755);
    for (int F = 0; F < 3; ++F)
      WriteFile(Sub + "/f" + std::to_string(F), std::to_string(D * 3 + F));
  }
  auto OpenDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto Before = OpenDescriptors();
  for (THashAlgo Algo : {haCRC, haMD5, haSHA512}) {
    SCOPED_TRACE(HashName(Algo));
    {
      TCalculateRun Run(Algo, Dir.Path(), true, {}, nullptr);
      ASSERT_EQ(Run.size(), 900u);
      for (size_t I = 0; I < Run.size(); ++I)
        ASSERT_EQ(Text(Run.Result(I, {})), HashText(Algo, Run.Name(I))) << Run.Name(I);
      EXPECT_EQ(OpenDescriptors(), Before);  // each file's hashing let go of its share
    }
    EXPECT_EQ(OpenDescriptors(), Before);
  }
}

// A tree far deeper than the path limit is walked on a thread with a 256 KiB stack: the walk
// keeps its own stack, and its time and memory grow with the depth, not with its square.
TEST(FileListDeep, TenThousandLevelsOnASmallStack) {
  TTempDir Dir;
  const std::string Top = Dir / "t";
  ASSERT_EQ(::mkdir(Top.c_str(), 0755), 0);
  int Fd = ::open(Top.c_str(), O_RDONLY | O_DIRECTORY);
  std::string Deepest = Top;
  for (int I = 0; I < 10000; ++I) {
    ASSERT_EQ(::mkdirat(Fd, "dd", 0755), 0);
    if (I % 2500 == 0) ::close(::openat(Fd, "f", O_WRONLY | O_CREAT, 0644));
    const int Next = ::openat(Fd, "dd", O_RDONLY | O_DIRECTORY);
    ::close(Fd);
    Fd = Next;
    Deepest += "/dd";
  }
  ::close(::openat(Fd, "leaf", O_WRONLY | O_CREAT, 0644));
  ::close(Fd);
  std::vector<std::string> Found;
  platform::TJoinableThread Walker;
  ASSERT_TRUE(Walker.Start(
      [&] { ScanFiles(Top, true, [&](std::string&& Name, TFoundKind) { Found.push_back(Name); }); },
      256 * 1024));
  Walker.Join();
  ASSERT_EQ(Found.size(), 5u);
  EXPECT_EQ(Found.back(), Deepest + "/leaf");
  EXPECT_EQ(HashText(haMD5, Found.back()), "D41D8CD98F00B204E9800998ECF8427E");
  Shell("rm -rf '" + Top + "'");  // deeper than the test folder's own clean-up reaches
}

// A comb 300 levels deep, each level holding folders beside the next level: whatever the listing
// order, many levels wait with folders still to enter while the walk is below them, more than it
// holds open. Every file is found once, as a walk of the tree's own finds it.
TEST(FileListDeep, ACombDeeperThanTheFoldersHeldOpenIsWalkedWhole) {
  TTempDir Dir;
  std::string Level = Dir / "comb";
  std::vector<std::string> Expected;
  for (int I = 0; I < 300; ++I) {
    for (const char* Side : {"a", "m", "z"}) {
      std::filesystem::create_directories(Level + "/" + Side);
      Expected.push_back(Level + "/" + Side + "/f");
      WriteFile(Expected.back(), std::to_string(I));
    }
    Level += "/n";
  }
  std::filesystem::create_directories(Level);
  std::vector<std::string> Found;
  ScanFiles(Dir / "comb", true, [&](std::string&& Name, TFoundKind) { Found.push_back(Name); });
  EXPECT_EQ(Sorted(Found), Sorted(Expected));
}

// A name of the path limit or more is reached a stretch at a time, each stretch relative to
// the one before: doubled and tripled delimiters anywhere in it name the same file as single
// ones, for every function that takes a path.
TEST(FileListDeep, LongNamesWithRunsOfDelimitersNameTheSameFile) {
  TTempDir Dir;
  std::string Single = Dir.Path();
  int Fd = ::open(Single.c_str(), O_RDONLY | O_DIRECTORY);
  for (int I = 0; I < 60; ++I) {
    const std::string Name(99, static_cast<char>('a' + I % 26));
    ASSERT_EQ(::mkdirat(Fd, Name.c_str(), 0755), 0);
    const int Next = ::openat(Fd, Name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(Fd);
    Fd = Next;
    Single += "/" + Name;
  }
  const int File = ::openat(Fd, "f.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::write(File, "long", 4), 4);
  ::close(File);
  ::close(Fd);
  Single += "/f.txt";
  ASSERT_EQ(platform::FileSize(Single), 4);
  for (const char* Run : {"//", "///", "////"}) {
    SCOPED_TRACE(Run);
    std::string Doubled;
    for (char C : Single) Doubled += C == '/' ? std::string(Run) : std::string(1, C);
    ASSERT_GE(Doubled.size(), 4096u);
    EXPECT_TRUE(platform::FileExists(Doubled));
    EXPECT_EQ(platform::FileSize(Doubled), 4);
    EXPECT_TRUE(platform::SameFile(Doubled, Single));
    EXPECT_EQ(HashText(haMD5, Doubled), HashText(haMD5, Single));
    EXPECT_EQ(Text(HashFile(haCRC, TFileRef::NoLinks(Doubled, Doubled))), HashText(haCRC, Single));
  }
  Shell("rm -rf '" + Dir / "a" + "'*");
}
