// Files hashed in vector lanes by the pipeline's helpers: a calculate run gives every file the
// token OpenSSL gives it, at 1, 2, 3 and 64 threads with the lanes on and off, whether the names
// come from a list or from a folder scan, and a verify run gives every record of MD5, SHA-512 and
// CRC files (good, bad, missing, invalid, size) its verdict; files of every length around the blocks, the lane
// buffer and the tail, empty ones among long ones, missing names and folders among them; a run
// ended early while lanes hold files; the hand-over of a file a folder scan found.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "engine_support.h"
#include "filelist.h"
#include "hashfile.h"
#include "hashlanes.h"
#include "hashrun.h"
#include "platform/platform.h"
#include "test_support.h"
#include "textlines.h"

namespace {

using namespace testsupport;

std::string OpenSslToken(THashAlgo Algo, const std::string& Data) {
  uint8_t Out[EVP_MAX_MD_SIZE];
  unsigned Len = 0;
  EXPECT_EQ(EVP_Digest(Data.data(), Data.size(), Out, &Len,
                       Algo == haMD5 ? EVP_md5() : EVP_sha512(), nullptr),
            1);
  return BytesToHex(Out, Len);
}

// Sets an environment variable for the life of the object, restoring what was there.
class TEnvSetting {
public:
  TEnvSetting(const char* Name, const char* Value) : FName(Name) {
    if (const char* Was = std::getenv(Name)) FWas = Was, FHad = true;
    ::setenv(Name, Value, 1);
  }
  ~TEnvSetting() {
    if (FHad)
      ::setenv(FName, FWas.c_str(), 1);
    else
      ::unsetenv(FName);
  }

private:
  const char* FName;
  std::string FWas;
  bool FHad = false;
};

class Lanes : public testing::Test {
protected:
  void SetUp() override {
    // Lengths around the 64- and 128-byte blocks, the 64 KiB a lane reads at a time and the
    // 256 KiB read; many small files so that every lane is busy, with empty ones among them.
    std::vector<size_t> Sizes = {0,     1,     55,    56,     63,     64,     65,     111,
                                 112,   127,   128,   129,    4096,   65535,  65536,  65537,
                                 65599, 65663, 65664, 131072, 200003, 262144, 1048593};
    for (size_t I = 0; I < 150; ++I) Sizes.push_back(I % 7 == 0 ? 0 : 1000 + 977 * I);
    ::mkdir((Dir / "d").c_str(), 0755);
    ::mkdir((Dir / "d/sub").c_str(), 0755);
    for (size_t I = 0; I < Sizes.size(); ++I) {
      const std::string Name = Dir / ((I % 2 ? "d/sub/f" : "d/f") + std::to_string(1000 + I));
      Files[Name] = RandomBytes(Sizes[I], static_cast<uint32_t>(I + 1));
      WriteFile(Name, Files[Name]);
    }
    ::mkdir((Dir / "d/folder").c_str(), 0755);
  }
  // Every result of Run against OpenSSL: a file's token, NOT FOUND for any other name.
  void ExpectTokens(THashAlgo Algo, TCalculateRun& Run) {
    for (size_t I = 0; I < Run.size(); ++I) {
      const std::string Name = Run.Name(I);
      const auto F = Files.find(Name);
      const std::string Want = F == Files.end() ? "NOT FOUND" : OpenSslToken(Algo, F->second);
      ASSERT_EQ(Text(Run.Result(I, {})), Want) << Name;
    }
  }
  TTempDir Dir;
  std::map<std::string, std::string> Files;
};

TEST_F(Lanes, EveryTokenIsOpenSslsAtAnyThreadCountWithLanesOnAndOff) {
  std::vector<std::string> Names;
  for (const auto& [Name, Data] : Files) Names.push_back(Name);
  // A list with missing names and a folder among the files, some named twice.
  std::vector<std::string> Listed = Names;
  Listed.insert(Listed.begin() + 3, Dir / "d/missing");
  Listed.insert(Listed.begin() + 40, Dir / "d/folder");
  Listed.push_back(Names[5]);
  Listed.push_back(Names[100]);
  for (const THashAlgo Algo : {haMD5, haSHA512})
    for (const char* Threads : {"1", "2", "3", "64"})
      for (const char* LanesOn : {"1", "0"}) {
        SCOPED_TRACE(std::string(Algo == haMD5 ? "MD5" : "SHA-512") + ", threads " + Threads +
                     ", lanes " + LanesOn);
        const TEnvSetting ThreadSetting("SUMBRIX_THREADS", Threads);
        const TEnvSetting LaneSetting("SUMBRIX_LANES", LanesOn);
        TCalculateRun FromList(Algo, Listed, nullptr, nullptr);
        ExpectTokens(Algo, FromList);
        TCalculateRun Scanning(Algo, Dir / "d", true, {}, nullptr);
        EXPECT_EQ(Scanning.size(), Files.size());
        ExpectTokens(Algo, Scanning);
      }
}

// A checksum file of every kind at once: each file's MD5 and SHA-512 record (one of them wrong
// in every fifth file), a CRC record now and then, missing files, a folder, invalid tokens and
// size tokens among them, and lines that are no record. Every verdict, and the tally, is the
// same at any thread count with the lanes on and off.
TEST_F(Lanes, EveryVerdictAtAnyThreadCountWithLanesOnAndOff) {
  std::string Sums;
  std::vector<THashState> Want;  // by line; hsOK for a line that is no record
  auto Record = [&](const std::string& Token, const std::string& Name, THashState State) {
    Sums += Token + " *" + Name + "\n";
    Want.push_back(State);
  };
  size_t I = 0;
  for (const auto& [Name, Data] : Files) {
    for (const THashAlgo Algo : {haMD5, haSHA512, haCRC}) {
      if (Algo == haCRC && I % 9 != 0) continue;
      std::string Token = Algo == haCRC ? Text(HashFile(haCRC, Name)) : OpenSslToken(Algo, Data);
      const bool Wrong = I % 5 == static_cast<size_t>(Algo);
      if (Wrong) Token[Token.size() - 1] = Token.back() == '0' ? '1' : '0';
      Record(Token, Name, Wrong ? hsBad : hsGood);
    }
    if (I % 31 == 0) {
      Record(OpenSslToken(haMD5, Data), Dir / "d/missing", hsMissing);
      Record(OpenSslToken(haSHA512, Data), Dir / "d/folder", hsMissing);
      Record("XYZ", Name, hsInvalid);
      Record("000000" + std::to_string(Data.size()), Name, hsGood);
      Record("000000" + std::to_string(Data.size() + 1), Name, hsBad);
      Sums += "; no record\n";
      Want.push_back(hsOK);
    }
    ++I;
  }
  WriteFile(Dir / "sums.txt", Sums);
  const TTextLines Lines = LoadTextLines(Dir / "sums.txt");
  ASSERT_EQ(Lines.size(), Want.size());
  for (const char* Threads : {"1", "2", "3", "64"})
    for (const char* LanesOn : {"1", "0"}) {
      SCOPED_TRACE(std::string("threads ") + Threads + ", lanes " + LanesOn);
      const TEnvSetting ThreadSetting("SUMBRIX_THREADS", Threads);
      const TEnvSetting LaneSetting("SUMBRIX_LANES", LanesOn);
      TVerifyRun Run(Lines, nullptr);
      for (size_t L = 0; L < Run.size(); ++L) {
        const TVerifyLine& Line = Run.Line(L);
        const TVerifyResult R = Run.Verdict({});
        if (!Line.Record) {
          ASSERT_EQ(Want[L], hsOK) << Lines[L];
          continue;
        }
        ASSERT_EQ(R.State, Want[L]) << Lines[L];
        ASSERT_FALSE(R.Stopped);
      }
      const TVerifyTally& T = Run.Tally();
      EXPECT_EQ(T.Good + T.Bad + T.Missing + T.Invalid, T.Records);
      EXPECT_EQ(T.Missing, T.MissingLines.size());
      EXPECT_EQ(T.Bad, T.FailedLines.size());
    }
}

// A run ended after a few results, its helpers' lanes holding files, ends at once: the files
// are closed and nothing is published into a pipeline that is gone.
TEST_F(Lanes, RunEndedEarlyWhileLanesHoldFiles) {
  std::vector<std::string> Names;
  for (int Round = 0; Round < 4; ++Round)
    for (const auto& [Name, Data] : Files) Names.push_back(Name);
  for (const char* Threads : {"2", "64"}) {
    const TEnvSetting ThreadSetting("SUMBRIX_THREADS", Threads);
    for (size_t Taken : {0, 1, 7}) {
      TCalculateRun Run(haMD5, Names, nullptr, nullptr);
      for (size_t I = 0; I < Taken; ++I)
        ASSERT_EQ(Text(Run.Result(I, {})), OpenSslToken(haMD5, Files[Names[I]]));
    }
  }
}

// A file a folder scan saw regular is handed to a lane as the read loop would open it, and asked
// nothing more at the hand-over, SHA-512 (with progress) as MD5: its size is left to the reads,
// and a FIFO or a folder put in its place since is handed over quietly and ends at its first
// read as missing (the FIFO not waited on), never as a failure of the hand-over; so does a FIFO
// holding bytes, which reads like a short file, in a lane and in the read loop. A file opened by
// its name knows its size from the open; a name that leads to no file gives the hash's outcome.
TEST(LaneOpen, AScannedFileIsAskedNothingUntilItsFirstRead) {
  TTempDir Dir;
  ::mkdir((Dir / "d").c_str(), 0755);
  const std::string Data = RandomBytes(200003, 9);
  for (const char* Name : {"file", "fifo", "full fifo", "folder"})
    WriteFile(Dir / ("d/" + std::string(Name)), Data);
  std::map<std::string, std::shared_ptr<const platform::TFolderShare>> Found;
  TScanRoot Root;
  ScanFiles(
      Dir / "d", false,
      [&](std::string&& Name, TFoundKind) {
        Found[Name.substr(Name.rfind('/') + 1)] = Root.Folder;
      },
      {}, {}, &Root);
  ASSERT_EQ(Found.size(), 4u);
  if (!Found["file"]) GTEST_SKIP() << "no folder shares under this descriptor limit";
  const std::string Fifo = Dir / "d/fifo", Folder = Dir / "d/folder";
  ASSERT_TRUE(::unlink(Fifo.c_str()) == 0 && ::mkfifo(Fifo.c_str(), 0644) == 0);
  ASSERT_TRUE(::unlink(Folder.c_str()) == 0 && ::mkdir(Folder.c_str(), 0755) == 0);
  const std::string FullFifo = Dir / "d/full fifo";
  ASSERT_TRUE(::unlink(FullFifo.c_str()) == 0 && ::mkfifo(FullFifo.c_str(), 0644) == 0);
  const int Writer = ::open(FullFifo.c_str(), O_RDWR | O_NONBLOCK);  // its writer stays
  ASSERT_GE(Writer, 0);
  const auto Fill = [&] { ASSERT_EQ(::write(Writer, "FIFODATA\n", 9), 9); };
  unsigned char Buffer[4096];
  for (const THashAlgo Algo : {haMD5, haSHA512}) {
    Fill();
    const THashProgressEvent Ignore = [](const std::string&, int64_t, int64_t) {};
    const THashResult Looped =
        HashFile(Algo, TFileRef::InFolder(FullFifo, *Found["full fifo"], "full fifo"), {&Ignore});
    EXPECT_EQ(Looped.End, THashEnd::NotFound) << HashName(Algo) << ", the read loop";
    for (const char* Entry : {"file", "fifo", "full fifo", "folder", "by name"}) {
      SCOPED_TRACE(std::string(HashName(Algo)) + ", " + Entry);
      if (std::string(Entry) == "full fifo") Fill();
      platform::TReadFile File;
      std::string Name;
      int64_t Size = 0;
      const TOpenedFile Into{&File, &Name, &Size};
      const std::string Shown = Dir / ("d/" + std::string(Entry));
      THashResult Failed;
      bool Opened = false;
      try {
        const std::string ByName = Dir / "d/file", EntryName = Entry;
        Opened = OpenFile(Algo,
                          std::string(Entry) == "by name"
                              ? TFileRef::NoLinks(Shown, ByName)
                              : TFileRef::InFolder(Shown, *Found[Entry], EntryName),
                          Into, Failed);
      } catch (...) {
        ADD_FAILURE() << "the hand-over raised";
        continue;
      }
      ASSERT_TRUE(Opened);
      EXPECT_EQ(Name, Shown);
      if (std::string(Entry) == "by name") {
        EXPECT_EQ(Size, 200003);
        continue;
      }
      EXPECT_EQ(Size, -1);
      if (std::string(Entry) == "file") {
        EXPECT_EQ(File.Read(Buffer, sizeof Buffer), sizeof Buffer);
        EXPECT_EQ(File.SizeOrRead(4096), 200003);  // asked once a read filled the buffer
      } else {
        EXPECT_THROW(File.Read(Buffer, sizeof Buffer), platform::TNotAFile);
      }
    }
  }
  ::close(Writer);
  // A name that leads to no file is no open: the item's outcome is the hash's for such a name.
  for (const THashAlgo Algo : {haCRC, haMD5, haSHA512}) {
    platform::TReadFile File;
    std::string Name;
    int64_t Size = 0;
    THashResult Failed;
    EXPECT_FALSE(OpenFile(Algo, TFileRef::Path(Dir / "d/gone"), {&File, &Name, &Size}, Failed));
    EXPECT_EQ(Failed.End, THashEnd::NotFound) << HashName(Algo);
    EXPECT_TRUE(Name.empty());
  }
}

}  // namespace
