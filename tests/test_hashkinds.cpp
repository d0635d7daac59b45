// The table of hash kinds: every row whole, and every row agreeing with what reads it: the token
// its digest makes has the row's shape and is classified as the row's kind, its names and tag
// lead back to it, and a file is read as the row says.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

#include "checksumfile.h"
#include "hashfile.h"
#include "hashkinds.h"
#include "test_support.h"

namespace {

using namespace testsupport;

static_assert(std::size(HashKindTable) == HashKindCount);
static_assert(TableComplete());
static_assert(!KnownAlgo(static_cast<THashAlgo>(-1)) &&
              !KnownAlgo(static_cast<THashAlgo>(HashKindCount)));

std::string TokenOf(const THashKind& Kind, const std::string& Bytes) {
  const auto Digest = Kind.MakeDigest();
  Digest->Update(reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size());
  return Digest->Final();
}

bool HasShape(const THashKind& Kind, const std::string& Token) {
  if (Token.size() != Kind.Length || Token.compare(0, Kind.Prefix.size(), Kind.Prefix) != 0)
    return false;
  for (size_t I = Kind.Prefix.size(); I < Token.size(); ++I) {
    const char C = Token[I];
    const bool Decimal = C >= '0' && C <= '9';
    if (!(Decimal || (Kind.Digits == TTokenDigits::Hex && C >= 'A' && C <= 'F'))) return false;
  }
  return true;
}

TEST(HashKinds, EachDigestMakesTokensOfItsRowsShapeAndKind) {
  for (const THashKind& Kind : HashKindTable) {
    SCOPED_TRACE(std::string(Kind.Name));
    for (const std::string& Bytes :
         {std::string(), std::string("123456789"), std::string(100000, '\xA5')}) {
      const std::string Token = TokenOf(Kind, Bytes);
      EXPECT_TRUE(HasShape(Kind, Token)) << Token;
      THashAlgo Algo = static_cast<THashAlgo>(-1);
      bool IsSize = true;
      EXPECT_TRUE(DetectHashAlgo(Token, Algo, IsSize)) << Token;
      EXPECT_EQ(Algo, Kind.Algo) << Token;
      EXPECT_FALSE(IsSize) << Token;
      // A record the writers write: "token *name", and coreutils' forms for a kind it writes.
      std::string Read, Name;
      TRecordForm Form;
      ASSERT_TRUE(ParseChecksumLine(Token + " *a b", Read, Name, Form));
      EXPECT_EQ(Read, Token);
      EXPECT_EQ(Name, "a b");
      EXPECT_EQ(ParseChecksumLine(Token + "  a b", Read, Name, Form), !Kind.Tag.empty()) << Token;
      if (Kind.Tag.empty()) continue;
      ASSERT_TRUE(ParseChecksumLine(std::string(Kind.Tag) + " (a b) = " + Token, Read, Name, Form));
      EXPECT_TRUE(Form.Tagged);
      EXPECT_EQ(Form.TagAlgo, Kind.Algo);
      EXPECT_TRUE(DetectRecordAlgo(Token, Form, Algo, IsSize));
      EXPECT_EQ(Algo, Kind.Algo);
    }
  }
}

TEST(HashKinds, NamesOptionsAndTagsLeadBackToTheirRow) {
  std::set<std::string> Names, Spellings, Tags;
  for (const THashKind& Kind : HashKindTable) {
    SCOPED_TRACE(std::string(Kind.Name));
    EXPECT_EQ(HashName(Kind.Algo), Kind.Name);
    EXPECT_TRUE(Names.emplace(Kind.Name).second);
    if (!Kind.Tag.empty()) {
      EXPECT_TRUE(Tags.emplace(Kind.Tag).second);
    }
    for (const std::string_view Option : Kind.Options) {
      if (Option.empty()) continue;
      EXPECT_TRUE(Spellings.emplace(Option).second) << Option;
      std::string Lower(Option);
      for (char& C : Lower) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
      for (const std::string& Spelling : {std::string(Option), Lower}) {
        THashAlgo Algo = static_cast<THashAlgo>(-1);
        EXPECT_TRUE(ParseAlgoName(Spelling, Algo)) << Spelling;
        EXPECT_EQ(Algo, Kind.Algo) << Spelling;
      }
    }
  }
  EXPECT_EQ(HashName(static_cast<THashAlgo>(HashKindCount)), "");
}

TEST(HashKinds, AFileIsReadAsItsRowSays) {
  // Two reads' worth: a kind with progress reports after the first and stops there.
  TTempDir Dir;
  const std::string Bytes(300000, 'k');
  WriteFile(Dir / "f", Bytes);
  for (const THashKind& Kind : HashKindTable) {
    SCOPED_TRACE(std::string(Kind.Name));
    EXPECT_EQ(HashFile(Kind.Algo, Dir / "f").Token, TokenOf(Kind, Bytes));
    int Reports = 0;
    const std::atomic<bool> Stop{true};
    const THashResult Stopped = HashFile(
        Kind.Algo, Dir / "f", [&](const std::string&, int64_t, int64_t) { ++Reports; }, &Stop);
    EXPECT_EQ(Stopped.End, Kind.Progress ? THashEnd::Stopped : THashEnd::Hashed);
    EXPECT_EQ(Reports, Kind.Progress ? 1 : 0);
  }
}

}  // namespace
