// Files hashed in vector lanes by the pipeline's helpers: a calculate run gives every file the
// token OpenSSL gives it, at 1, 2 and 64 threads with the lanes on and off, whether the names
// come from a list or from a folder scan; files of every length around the blocks, the lane
// buffer and the tail, empty ones among long ones, missing names and folders among them; a run
// ended early while lanes hold files.
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "engine_support.h"
#include "hashrun.h"
#include "test_support.h"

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
    for (const char* Threads : {"1", "2", "64"})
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

}  // namespace
