// Tests of the hash worker, whole calculate jobs: the event sequence and the checksum file of each
// digest, runs that end without work, files and lists that cannot be opened. Each job runs from a
// test main thread that serves the worker's hand-overs (worker_job.h).
#include "worker_job.h"

namespace {

using namespace workertest;

struct TAlgoCase {
  THashAlgo Algo;
  const char* Name;
  std::string DigitsToken;  // token of "123456789"
  std::string EmptyToken;   // token of an empty file
};

const TAlgoCase AlgoCases[] = {
    {haCRC, "CRC", CrcDigits, CrcEmpty},
    {haMD5, "MD5", Md5(Digits), Md5("")},
    {haSHA512, "SHA-512", Sha512(Digits), Sha512("")},
};

TEST(WorkerCalculate, EventSequenceAndChecksumFile) {
  for (const TAlgoCase& C : AlgoCases) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    const std::string A = Dir.Write("a.txt", Digits);
    const std::string Gone = Dir.Path("gone.txt");
    const std::string E = Dir.Write("e.txt", "");
    const std::string List = Dir.Write("list.txt", "  " + A + "\r\n\r\n" + Gone + "\n\t" + E);
    THashOptions O = Calculate(C.Algo, " " + List + "\t");
    O.WriteResults = true;
    O.OutputPath = "  " + Dir.Path("sums.txt") + " ";
    const std::string Out = Dir.Path("sums.txt");
    const std::string Name = C.Name;

    const TJob Job = RunJob(O);
    Lines Expected = {
        "log|KELM Checksum Calculator v3.0",
        "log|Operation: CALCULATE (" + Name + ")",
        "log|Input list: " + List,
        "status|Building file list...",
        "progress|0|3|",
        "log|3 file(s) to hash with " + Name + ".",
        "progress|0|3|a.txt",
    };
    // SHA-512 reports a finished file at once; an empty file gives no in-file report.
    if (C.Algo == haSHA512) Expected.push_back("progress|0|3|a.txt  100%");
    Lines Rest = {
        "result|1|0|" + C.DigitsToken + "|" + A + "|" + Name,
        "progress|1|3|",
        "progress|1|3|gone.txt",
        "result|2|3|NOT FOUND|" + Gone + "|" + Name,
        "progress|2|3|",
        "progress|2|3|e.txt",
        "result|3|0|" + C.EmptyToken + "|" + E + "|" + Name,
        "progress|3|3|",
        "log|Done. 3 file(s) hashed.",
        "log|1 file(s) were missing.",
        "log|Results written to " + Out,
        "progress|3|3|",
        "log|Running time: #",
        Done(0, 3, 3, 0, 0, 1, 0, Out, false, false),
    };
    Expected.insert(Expected.end(), Rest.begin(), Rest.end());
    ExpectEvents(Job.Events, Expected);
    ExpectWellFormed(Job);

    const std::string Bytes = Dir.ReadBytes("sums.txt");
    const size_t Records = Bytes.find("\r\n\r\n") + 4;  // after the header lines
    ASSERT_TRUE(FitsMask(Bytes.substr(0, Records),
                         "KELM Checksum Calculator v3.0\r\n"
                         "Generated: ####-##-## ##:##:##\r\n"
                         "Algorithm: " +
                             Name + "\r\n\r\n"))
        << Bytes;
    EXPECT_EQ(Bytes.substr(Records),
              C.DigitsToken + " *" + A + "\r\n" + C.EmptyToken + " *" + E + "\r\n");
  }
}

// Runs that end early or have nothing to do: the whole event sequence after the heading.
TEST(WorkerCalculate, EndsWithoutWork) {
  TTempDir Dir;
  fs::create_directory(Dir.Path("empty"));
  const std::string Unwritten = Dir.Write("keep.txt", "old");
  struct TCase {
    const char* Name;
    THashOptions Options;
    Lines Tail;  // events after the heading lines
  };
  THashOptions NoMatch;
  NoMatch.Algorithm = haMD5;
  NoMatch.InputPath = Dir.Path("empty") + "/*.iso";
  NoMatch.Recursive = true;
  NoMatch.WriteResults = true;
  NoMatch.OutputPath = Unwritten;
  const std::string NoList = Dir.Path("no-list.txt");
  const TCase Cases[] = {
      {"file pattern matching nothing",
       NoMatch,
       {"log|File spec : " + NoMatch.InputPath, "log|Recurse   : True",
        "status|Building file list...", "progress|0|0|", "log|0 file(s) to hash with MD5.",
        "log|No matching files found.", "progress|0|0|", "log|Running time: #",
        Done(0, 0, 0, 0, 0, 0, 0, "", false, false)}},
      {"list file missing",
       Calculate(haCRC, NoList),
       {"log|Input list: " + NoList, "status|Building file list...",
        "log|ERROR: input list file not found: " + NoList, "progress|0|0|", "log|Running time: #",
        Done(0, 0, 0, 0, 0, 0, 0, "", true, false)}},
      {"list file is a folder",
       Calculate(haCRC, Dir.Path("empty")),
       {"log|Input list: " + Dir.Path("empty"), "status|Building file list...",
        "log|ERROR: input list file not found: " + Dir.Path("empty"), "progress|0|0|",
        "log|Running time: #", Done(0, 0, 0, 0, 0, 0, 0, "", true, false)}},
      {"list file read failure",
       Calculate(haCRC, "/proc/self/mem"),
       {"log|Input list: /proc/self/mem", "status|Building file list...",
        "log|ERROR: could not read list file: /proc/self/mem: Input/output error", "progress|0|0|",
        "log|Running time: #", Done(0, 0, 0, 0, 0, 0, 0, "", true, false)}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TJob Job = RunJob(C.Options);
    ASSERT_GT(Job.Events.size(), 2u);
    ExpectEvents(Lines(Job.Events.begin() + 2, Job.Events.end()), C.Tail);
    ExpectWellFormed(Job);
  }
  EXPECT_EQ(Dir.ReadBytes("keep.txt"), "old");
}

// A job run again over the folder of its own checksum file, or from a list naming it, leaves that
// file out (under any of its names) and says so; every other file is hashed as before.
TEST(WorkerCalculate, LeavesOutItsOwnChecksumFile) {
  TTempDir Dir;
  const std::string A = Dir.Write("a.txt", Digits);
  const std::string Out = Dir.Write("checksums.txt", "an earlier run\r\n");
  const std::string Link = Dir.Path("link.txt");
  fs::create_symlink(Out, Link);
  const std::string List = Dir.Write("list.lst", Out + "\n" + A + "\n");
  struct TCase {
    const char* Name;
    THashOptions Options;
    Lines LeftOut;
  };
  THashOptions Folder;
  Folder.Algorithm = haMD5;
  Folder.InputPath = Dir.Path() + "/*.txt";
  THashOptions Listed = Calculate(haMD5, List);
  const TCase Cases[] = {{"folder", Folder, {Out, Link}}, {"list", Listed, {Out}}};
  for (TCase C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Options.WriteResults = true;
    C.Options.OutputPath = Out;
    const TJob Job = RunJob(C.Options);
    ExpectWellFormed(Job);
    for (const std::string& Name : C.LeftOut) {
      EXPECT_TRUE(
          Contains(Job.Events, "log|Left out " + Name + ": the checksum file this run writes."));
      EXPECT_FALSE(Contains(Job.Events, "result|1|0|" + Md5("") + "|" + Name));
    }
    EXPECT_TRUE(Contains(Job.Events, "result|1|0|" + Md5(Digits) + "|" + A + "|MD5"));
    EXPECT_TRUE(Contains(Job.Events, "log|1 file(s) to hash with MD5."));
    EXPECT_EQ(Job.Events.back(), Done(0, 1, 1, 0, 0, 0, 0, Out, false, false));
    const std::string Bytes = Dir.ReadBytes("checksums.txt");
    EXPECT_EQ(Bytes.substr(Bytes.find("\r\n\r\n") + 4), Md5(Digits) + " *" + A + "\r\n");
  }
}

// A file that exists but cannot be opened, and a list file that cannot be opened: as the user
// nobody in a child process, since root opens everything.
TEST(WorkerCalculate, UnopenableFiles) {
  TTempDir Dir;
  const std::string Locked = Dir.Write("locked.bin", "secret");
  fs::permissions(Locked, fs::perms::none);
  const std::string List = Dir.Write("list.txt", Locked + "\n");
  const std::string LockedList = Dir.Write("locked-list.txt", Locked + "\n");
  const std::string Sums = Dir.Write("sums.txt", "");
  fs::permissions(Sums, fs::perms(0666));
  fs::permissions(LockedList, fs::perms::none);
  struct TCase {
    THashAlgo Algo;
    std::string Row;  // the row of the unopenable file
  };
  const TCase Cases[] = {
      {haCRC, "result|1|3|NOT FOUND|" + Locked + "|CRC"},
      {haMD5, "result|1|5|ERROR|" + Locked + "|MD5"},
      {haSHA512, "result|1|5|ERROR|" + Locked + "|SHA-512"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Row);
    THashOptions O = Calculate(C.Algo, List);
    O.WriteResults = true;
    O.OutputPath = Sums;
    const TJob Job = RunInChild(true, [&] { return RunJob(O); });
    ExpectWellFormed(Job);
    const int Missing = C.Algo == haCRC ? 1 : 0;
    EXPECT_TRUE(Contains(Job.Events, C.Row));
    EXPECT_EQ(Contains(Job.Events, "log|1 file(s) were missing."), Missing == 1);
    EXPECT_EQ(Job.Events.back(), Done(0, 1, 1, 0, 0, Missing, 0, O.OutputPath, false, false));
    EXPECT_EQ(Dir.ReadBytes("sums.txt").find(" *"), std::string::npos) << "no record expected";
  }
  const TJob Job = RunInChild(true, [&] { return RunJob(Calculate(haCRC, LockedList)); });
  ExpectWellFormed(Job);
  EXPECT_TRUE(Contains(Job.Events, "log|ERROR: could not read list file: " + LockedList + ": "));
  EXPECT_EQ(Job.Events.back(), Done(0, 0, 0, 0, 0, 0, 0, "", true, false));
}

}  // namespace
