// Tests of the hash worker, whole verify jobs: a mixed checksum file, checksum files missing or
// unreadable, files without a record line, the files coreutils writes, and the escaped records
// of names that hold a line break. Each job runs from a test main thread that serves the
// worker's hand-overs (worker_job.h).
#include "worker_job.h"

namespace {

using namespace workertest;

TEST(WorkerVerify, MixedChecksumFile) {
  TTempDir Dir;
  const std::string A = Dir.Write("a.txt", Digits);
  const std::string E = Dir.Write("e.txt", "");
  const std::string Changed = Dir.Write("changed.txt", "new content");
  const std::string Gone = Dir.Path("gone.txt");
  const std::string Folder = Dir.Path("sub");
  fs::create_directory(Folder);
  std::string Md5Lower = Md5(Digits);
  for (char& Ch : Md5Lower) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
  const Lines File = {
      "KELM Checksum Calculator v3.0",         // skipped: not a record
      "Generated: 2024-01-02 03:04:05",        // skipped
      "",                                      // skipped
      CrcDigits + " *" + A,                    // 4 good (KELM CRC)
      "  " + Md5Lower + "   *  " + A + "\t",   // 5 good (MD5, lower case, loose spacing)
      Sha512("") + " *" + E,                   // 6 good (SHA-512)
      Sha512("old content") + " *" + Changed,  // 7 bad
      CrcEmpty + " *" + Gone,                  // 8 missing
      "12345 *" + A,                           // 9 invalid
      Md5(Digits) + " *" + Folder,             // 10 missing: a folder is no file
      "000000000009 *" + A,                    // 11 size token of a 9-byte file
      Md5("x") + " *" + Changed,               // 12 bad
  };
  std::string Text;
  for (size_t I = 0; I < File.size(); ++I) Text += File[I] + (I % 2 ? "\n" : "\r\n");
  const std::string Sums = Dir.Write("sums.md5", Text);

  const TJob Job = RunJob(Verify(Sums));
  const Lines Expected = {
      "log|KELM Checksum Calculator v3.0",
      "log|Operation: VERIFY",
      "log|Verify file: " + Sums,
      "log|Verifying 12 line(s) from sums.md5",
      "progress|0|12|",
      "progress|1|12|",
      "progress|2|12|",
      "progress|3|12|",
      "result|1|1|" + CrcDigits + "|" + A + "|GOOD",
      "progress|4|12|",
      "progress|4|12|",
      "result|2|1|" + Md5Lower + "|" + A + "|GOOD",
      "progress|5|12|",
      "progress|5|12|",
      "result|3|1|" + Sha512("") + "|" + E + "|GOOD",
      "progress|6|12|",
      "progress|6|12|",
      "progress|6|12|changed.txt  100%" /* in-file progress keeps the item's position */,
      "result|4|2|" + Sha512("old content") + "|" + Changed + "|BAD",
      "progress|7|12|",
      "progress|7|12|",
      "result|5|3|" + CrcEmpty + "|" + Gone + "|MISSING",
      "progress|8|12|",
      "progress|8|12|",
      "result|6|4|12345|" + A + "|INVALID HASH",
      "progress|9|12|",
      "result|7|3|" + Md5(Digits) + "|" + Folder + "|MISSING",
      "progress|10|12|",
      "progress|10|12|",
      "result|8|1|000000000009|" + A + "|GOOD",
      "progress|11|12|",
      "progress|11|12|",
      "result|9|2|" + Md5("x") + "|" + Changed + "|BAD",
      "progress|12|12|",
      "log|",
      "log|Good: 4   Bad: 2   Missing: 2   Invalid: 1",
      "log|Failed:",
      "log|   " + Changed,
      "log|   " + Changed,
      "log|Missing:",
      "log|   " + Gone,
      "log|   " + Folder,
      "progress|12|12|",
      "log|Running time: #",
      Done(1, 12, 9, 4, 2, 2, 1, "", false, false),
  };
  ExpectEvents(Job.Events, Expected);
  ExpectWellFormed(Job);
  // A row of a record that stands in its line as it is views the shared line; the one whose
  // name a tab follows carries texts of its own.
  EXPECT_EQ(Job.ViewedLines, (std::vector<uint32_t>{3, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(WorkerVerify, ChecksumFileMissingOrUnreadable) {
  TTempDir Dir;
  const std::string Locked = Dir.Write("locked.txt", CrcDigits + " *x\n");
  fs::permissions(Locked, fs::perms::none);
  struct TCase {
    std::string Path;
    bool AsNobody;
    std::string Verdict;  // the first event after "Verify file: "
    std::string Done;
  };
  const TCase Cases[] = {
      {Dir.Path("none.txt"), false, "log|ERROR: verify file not found: " + Dir.Path("none.txt"),
       Done(1, 0, 0, 0, 0, 0, 0, "", true, false)},
      {Dir.Path(""), false, "log|ERROR: verify file not found: " + Dir.Path(""),
       Done(1, 0, 0, 0, 0, 0, 0, "", true, false)},
      {"/proc/self/mem", false,
       "log|ERROR: could not read verify file: /proc/self/mem: Input/output error",
       Done(1, 0, 0, 0, 0, 0, 0, "", true, false)},
      {Locked, true, "log|ERROR: could not read verify file: " + Locked + ": *",
       Done(1, 0, 0, 0, 0, 0, 0, "", true, false)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Path);
    const THashOptions O = Verify(C.Path);
    const TJob Job = C.AsNobody ? RunInChild(true, [&] { return RunJob(O); }) : RunJob(O);
    ExpectWellFormed(Job);
    ASSERT_GE(Job.Events.size(), 4u);
    const Lines After(Job.Events.begin() + 3, Job.Events.end());
    ExpectEvents(After, {C.Verdict, "progress|0|0|", "log|Running time: #", C.Done});
  }
}

// A relative name is looked up in the working folder and, where no file of that name is there,
// beside the checksum file; an absolute name and a file of the working folder stand as they are.
TEST(WorkerVerify, RelativeNamesAreFoundBesideTheChecksumFile) {
  TTempDir Work, Dir;
  Dir.Write("one.txt", Digits);
  fs::create_directory(Dir.Path("sub"));
  Dir.Write("sub/two.txt", "two");
  Dir.Write("both.txt", "beside");
  Work.Write("both.txt", "working");
  const std::string Absent = Dir.Path("absent.txt");
  const Lines Records = {
      Md5(Digits) + " *one.txt",       // beside: good
      Md5("two") + " *sub/two.txt",    // beside, in a sub-folder: good
      Md5("working") + " *both.txt",   // the working folder's file wins: good
      Md5("two") + " *nowhere.txt",    // in neither: missing
      Md5(Digits) + " *" + Absent,     // absolute: never looked up elsewhere
      Md5("beside") + " *./both.txt",  // the working folder's file, changed: bad
  };
  std::string Text;
  for (const std::string& R : Records) Text += R + "\r\n";
  const std::string Sums = Dir.Write("sums.md5", Text);
  const fs::path Before = fs::current_path();
  fs::current_path(Work.Path());
  const TJob Job = RunJob(Verify(Sums));
  fs::current_path(Before);
  ExpectWellFormed(Job);
  const Lines Rows = {
      "result|1|1|" + Md5(Digits) + "|one.txt|GOOD",
      "result|2|1|" + Md5("two") + "|sub/two.txt|GOOD",
      "result|3|1|" + Md5("working") + "|both.txt|GOOD",
      "result|4|3|" + Md5("two") + "|nowhere.txt|MISSING",
      "result|5|3|" + Md5(Digits) + "|" + Absent + "|MISSING",
      "result|6|2|" + Md5("beside") + "|./both.txt|BAD",
  };
  Lines Got;
  for (const std::string& E : Job.Events)
    if (E.rfind("result|", 0) == 0) Got.push_back(E);
  ExpectEvents(Got, Rows);
  EXPECT_EQ(Job.Events.back(), Done(1, 6, 6, 3, 1, 2, 0, "", false, false));
  // Enough MD5 and SHA-512 records for helpers and their lanes: each found beside, each good.
  fs::create_directory(Dir.Path("many"));
  std::string Many;
  for (int I = 0; I < 300; ++I) {
    const std::string Name = "many/f" + std::to_string(I);
    const std::string Content(1000 + I, static_cast<char>('a' + I % 26));
    Dir.Write(Name, Content);
    Many += (I % 2 ? Md5(Content) : Sha512(Content)) + " *" + Name + "\r\n";
  }
  fs::current_path(Work.Path());
  const TJob Lanes = RunJob(Verify(Dir.Write("many.sums", Many)));
  fs::current_path(Before);
  ExpectWellFormed(Lanes);
  size_t Good = 0;
  for (const std::string& E : Lanes.Events)
    Good += E.size() > 5 && E.rfind("|GOOD") == E.size() - 5;
  EXPECT_EQ(Good, 300u);
}

// A checksum file without a single record line checked nothing: the totals stay, a warning
// follows them and the job counts as failed. A record whose token fits no form is still a record.
TEST(WorkerVerify, NoRecordLinesFailTheJob) {
  TTempDir Dir;
  const std::string A = Dir.Write("a.txt", Digits);
  const std::string Md5A = Md5(Digits);
  struct TCase {
    const char* Name;
    std::string Content;
    int Lines;
    int Invalid;  // records with an unclassifiable token: then the job passes
  };
  const TCase Cases[] = {
      {"empty.txt", "", 0, 0},
      {"blank.txt", "\r\n  \n\t\n", 3, 0},
      // Near misses of coreutils' text form and of the tags.
      {"textmode.md5", Md5A + " " + A + "\n" + Md5A + "\t" + A + "\n", 2, 0},
      {"bsd.md5", "SHA256 (" + A + ") = " + Md5A + "\nMD5 (" + A + ") " + Md5A + "\n", 2, 0},
      {"passwd", "root:x:0:0:root:/root:/bin/bash\nuser:x:1000:1000:A User,,,:/home/user:/bin/sh\n",
       2, 0},
      {"header.txt",
       "KELM Checksum Calculator v3.0\r\nGenerated: 2024-01-02 03:04:05\r\nAlgorithm: MD5\r\n\r\n",
       4, 0},
      {"invalid.txt", "12345 *" + A + "\n", 1, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Sums = Dir.Write(C.Name, C.Content);
    const TJob Job = RunJob(Verify(Sums));
    ExpectWellFormed(Job);
    const std::string Totals =
        "log|Good: 0   Bad: 0   Missing: 0   Invalid: " + std::to_string(C.Invalid);
    const std::string Warning = "log|WARNING: no checksum records found in " + Sums +
                                " (forms read: \"hash *name\", \"hash  name\", \"MD5 (name) = "
                                "hash\", \"SHA512 (name) = hash\", \"result,hash,name\")";
    const auto Has = [&](const std::string& Event) {
      return std::find(Job.Events.begin(), Job.Events.end(), Event) != Job.Events.end();
    };
    EXPECT_TRUE(Has("log|Verifying " + std::to_string(C.Lines) + " line(s) from " + C.Name));
    ASSERT_GE(Job.Events.size(), 4u);
    const bool Failed = C.Invalid == 0;
    Lines Tail = {"log|", Totals};
    if (Failed) Tail.push_back(Warning);
    Tail.push_back("progress|" + std::to_string(C.Lines) + "|" + std::to_string(C.Lines) + "|");
    Tail.push_back("log|Running time: #");
    Tail.push_back(Done(1, C.Lines, C.Invalid, 0, 0, 0, C.Invalid, "", Failed, false));
    ExpectEvents(Lines(Job.Events.end() - static_cast<long>(Tail.size()), Job.Events.end()), Tail);
    EXPECT_EQ(Has(Warning), Failed);
  }
}

// The digest a line of coreutils' text, binary or tag form gives, in the case it was written.
std::string DigestOfLine(const std::string& Line) {
  const size_t Tag = Line.rfind(") = ");
  if (Tag != std::string::npos) return Line.substr(Tag + 4);
  const size_t Start = Line[0] == '\\' ? 1 : 0;
  return Line.substr(Start, Line.find(' ', Start) - Start);
}

std::string LowerCase(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Text;
}

// Checksum files that coreutils' md5sum and sha512sum write, with LF and CR LF line ends: every
// record good but the binary form's name that ends with a blank (the asterisk form trims it, so
// its file is missing), and a changed file bad.
TEST(WorkerVerify, CoreutilsFilesVerify) {
  TTempDir Dir, Sums;
  const Lines Names = {"a b",    "*c",          "a,b",   "back\\slash",
                       "tab\tx", "line\nbreak", " lead", "trail "};
  struct TCase {
    const char* Tool;
    const char* Mode;
    std::string (*Digest)(const std::string&);
  };
  const TCase Cases[] = {{"md5sum", "", Md5},         {"md5sum", "-b", Md5},
                         {"md5sum", "--tag", Md5},    {"sha512sum", "", Sha512},
                         {"sha512sum", "-b", Sha512}, {"sha512sum", "--tag", Sha512}};
  for (const TCase& C : Cases) {
    for (const std::string& Name : Names) Dir.Write(Name, "content of " + Name);
    const std::string Written =
        testsupport::Shell(std::string(C.Tool) + " " + C.Mode + " -- '" + Dir.Path() + "'/*");
    std::string CrLf;
    for (char Ch : Written) CrLf += Ch == '\n' ? std::string("\r\n") : std::string(1, Ch);
    const bool Binary = std::string(C.Mode) == "-b";
    for (const bool Changed : {false, true}) {
      for (const std::string& Text : {Written, CrLf}) {
        SCOPED_TRACE(std::string(C.Tool) + " " + C.Mode + (Changed ? " changed" : "") +
                     (&Text == &CrLf ? " CR LF" : " LF"));
        Dir.Write("a b", Changed ? "content of a c" : "content of a b");
        const TJob Job = RunJob(Verify(Sums.Write("sums", Text)));
        ExpectWellFormed(Job);
        Lines Rows, Want;
        for (const std::string& Event : Job.Events)
          if (Event.rfind("result|", 0) == 0) Rows.push_back(Event);
        int Good = 0, Bad = 0, Missing = 0;
        for (const std::string& Line : testsupport::SplitLines(Written)) {
          std::string Name;
          for (const std::string& N : Names)
            if (LowerCase(C.Digest("content of " + N)) == DigestOfLine(Line)) Name = N;
          ASSERT_FALSE(Name.empty()) << Line;
          const std::string Row = "result|" + std::to_string(Want.size() + 1) + "|";
          const std::string HashAndFile = DigestOfLine(Line) + "|" + Dir.Path(Name);
          if (Binary && Name == "trail ") {
            Want.push_back(Row + "3|" + DigestOfLine(Line) + "|" + Dir.Path("trail") + "|MISSING");
            ++Missing;
          } else if (Changed && Name == "a b") {
            Want.push_back(Row + "2|" + HashAndFile + "|BAD");
            ++Bad;
          } else {
            Want.push_back(Row + "1|" + HashAndFile + "|GOOD");
            ++Good;
          }
        }
        ExpectEvents(Rows, Want);
        const int Count = static_cast<int>(Names.size());
        EXPECT_EQ(Job.Events.back(),
                  Done(1, Count, Count, Good, Bad, Missing, 0, "", false, false));
        EXPECT_EQ(Contains(Job.Events, "log|   " + Dir.Path("a b")), Changed);
      }
    }
  }
}

// The worker writes a name that holds a line break as an escaped record, and reads it back;
// every other record stays as ever.
TEST(WorkerVerify, EscapedRecordsReadBack) {
  TTempDir Dir, Out;
  const std::string Break = Dir.Write("line\nbreak", Digits), Cr = Dir.Write("cr\rx", Digits);
  const std::string Plain = Dir.Write("back\\slash", Digits);
  const std::string Sums = Out.Path("sums.md5");
  THashOptions O;
  O.Algorithm = haMD5;
  O.InputPath = Dir.Path();
  O.WriteResults = true;
  O.OutputPath = Sums;
  ExpectWellFormed(RunJob(O));
  const std::string Written = testsupport::ReadFile(Sums);
  for (const std::string& Record :
       {"\r\n\\" + Md5(Digits) + " *" + Dir.Path("line\\nbreak") + "\r\n",
        "\r\n\\" + Md5(Digits) + " *" + Dir.Path("cr\\rx") + "\r\n",
        "\r\n" + Md5(Digits) + " *" + Plain + "\r\n"})
    EXPECT_NE(Written.find(Record), std::string::npos) << Record << Written;

  TJob Job = RunJob(Verify(Sums));
  ExpectWellFormed(Job);
  EXPECT_EQ(Job.Events.back(), Done(1, 7, 3, 3, 0, 0, 0, "", false, false));
  for (const std::string& Name : {Break, Cr, Plain}) {
    const std::string Row = "|1|" + Md5(Digits) + "|" + Name + "|GOOD";
    EXPECT_TRUE(std::any_of(Job.Events.begin(), Job.Events.end(), [&](const std::string& E) {
      return E.size() > Row.size() && E.compare(E.size() - Row.size(), Row.size(), Row) == 0;
    })) << Name;
  }
  Dir.Write("line\nbreak", "changed");
  Job = RunJob(Verify(Sums));
  EXPECT_EQ(Job.Events.back(), Done(1, 7, 3, 2, 1, 0, 0, "", false, false));
  // The end list names it on one line, escaped as its record writes it.
  EXPECT_TRUE(Contains(Job.Events, "log|   \\" + Dir.Path("line\\nbreak")));
}

}  // namespace
