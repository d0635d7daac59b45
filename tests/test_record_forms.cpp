// The record forms a checksum file may hold beside the writers' own: coreutils' text form, the
// tags, and lines led by a backslash whose names hold escapes; how each parses, how a tag's token
// is classified, and how the writers escape a name that holds a line break.
#include <gtest/gtest.h>

#include "checksumfile.h"
#include "hashrun.h"

namespace {

const std::string H = "d41d8cd98f00b204e9800998ecf8427e";           // an MD5 digest, lower case
const std::string S = std::string(64, 'A') + std::string(64, '0');  // a SHA-512 digest's form
const std::string Crc = "CBC30402712739";

TEST(RecordForms, ParseTable) {
  struct Case {
    std::string Line;
    bool Ok;
    std::string Token, Name;
    bool AsWritten = false;
    bool Tagged = false;
    THashAlgo TagAlgo = haCRC;
  } Cases[] = {
      // coreutils' text form: the name as it stands to the line's end
      {H + "  a b", true, H, "a b", true},
      {H + "  *c", true, H, "*c", true},
      {H + "   lead", true, H, " lead", true},
      {H + "  trail \t", true, H, "trail \t", true},
      {H + "  a*b,c", true, H, "a*b,c", true},
      {H + "  Directory of x", true, H, "Directory of x", true},
      {H + "  back\\slash", true, H, "back\\slash", true},
      {S + "  x", true, S, "x", true},
      {H + "  ", false, "", ""},
      {H + " a", false, "", ""},
      {H + "\ta", false, "", ""},
      {H.substr(1) + "  a", false, "", ""},
      {H + "0  a", false, "", ""},
      {" " + H + "  a", false, "", ""},  // no leading blanks: the line falls to the old rules
      // tags: the kind from the tag, the token trimmed, the name to the last ") = "
      {"MD5 (a b) = " + H, true, H, "a b", true, true, haMD5},
      {"SHA512 ( lead) = " + S, true, S, " lead", true, true, haSHA512},
      {"MD5 (f) = x) = " + H, true, H, "f) = x", true, true, haMD5},
      {"MD5 (a*b) = " + H + " \t", true, H, "a*b", true, true, haMD5},
      {"MD5 (a) = " + S, true, S, "a", true, true, haMD5},  // classified against the tag below
      {"MD5 (a) = junk", true, "junk", "a", true, true, haMD5},
      {"MD5 () = " + H, false, "", ""},
      {"MD5 (a) = ", false, "", ""},
      {"MD5 (a) " + H, false, "", ""},
      {"MD5(a) = " + H, false, "", ""},
      {"md5 (a) = " + H, false, "", ""},
      {"SHA256 (a) = " + H, false, "", ""},
      // a leading backslash: \n, \r and \\ in the name are undone
      {"\\" + H + "  a\\nb", true, H, "a\nb", true},
      {"\\" + H + " *a\\\\b", true, H, "a\\b", true},
      {"\\" + H + " * lead\\r", true, H, " lead\r", true},
      {"\\" + Crc + " *a\\nb", true, Crc, "a\nb", true},
      {"\\MD5 (a\\nb) = " + H, true, H, "a\nb", true, true, haMD5},
      {"\\SHA512 (\\\\) = " + S, true, S, "\\", true, true, haSHA512},
      // ... and any other escape, or another token, leaves the line to the old rules
      {"\\" + H + "  a\\tb", false, "", ""},
      {"\\" + H + " *a\\tb", true, "\\" + H, "a\\tb"},
      {"\\" + H + " *a\\", true, "\\" + H, "a\\"},
      {"\\" + H + "*a\\nb", true, "\\" + H, "a\\nb"},
      {"\\NOT FOUND *a\\nb", true, "\\NOT FOUND", "a\\nb"},
      {"\\" + Crc + "0 *a", true, "\\" + Crc + "0", "a"},
      // the asterisk form as ever: trimmed, coreutils' binary form among its lines
      {H + " *a b", true, H, "a b"},
      {H + " **c", true, H, "*c"},
      {H + " * lead", true, H, "lead"},
      {"  " + H + "  *  name ", true, H, "name"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Line);
    std::string Token = "junk", Name = "junk";
    TRecordForm Form{true, true, haSHA512};
    EXPECT_EQ(ParseChecksumLine(C.Line, Token, Name, Form), C.Ok);
    EXPECT_EQ(Token, C.Token);
    EXPECT_EQ(Name, C.Name);
    EXPECT_EQ(Form.AsWritten, C.AsWritten);
    EXPECT_EQ(Form.Tagged, C.Tagged);
    EXPECT_EQ(Form.TagAlgo, C.TagAlgo);
  }
}

// A tag decides the kind: a token that is not that kind's digest fits no form, so it can never
// be hashed with another kind and pass.
TEST(RecordForms, TagsClassifyTheirTokens) {
  const TRecordForm Md5Tag{true, true, haMD5}, ShaTag{true, true, haSHA512}, Plain{true};
  struct Case {
    std::string Token;
    TRecordForm Form;
    bool Ok;
    THashAlgo Algo;
  } Cases[] = {
      {H, Md5Tag, true, haMD5},
      {"000000" + H.substr(6), Md5Tag, true, haMD5},
      {S, ShaTag, true, haSHA512},
      {S, Md5Tag, false, haCRC},
      {H, ShaTag, false, haCRC},
      {std::string(32, 'z'), Md5Tag, false, haCRC},
      {H + "0", Md5Tag, false, haCRC},
      {Crc, Md5Tag, false, haCRC},
      {"000000123", Md5Tag, false, haCRC},
      {Crc, Plain, true, haCRC},  // without a tag, the token alone decides
      {std::string(32, 'z'), Plain, true, haMD5},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Token);
    THashAlgo Algo = haSHA512;
    bool IsSize = true;
    EXPECT_EQ(DetectRecordAlgo(C.Token, C.Form, Algo, IsSize), C.Ok);
    EXPECT_EQ(Algo, C.Algo);
    EXPECT_FALSE(IsSize);
  }
}

// Only a name that holds a line break is written escaped; every record reads back as written.
TEST(RecordForms, NamesWithLineBreaksAreWrittenEscaped) {
  struct Case {
    std::string Token, Name, Record;
  } Cases[] = {
      {H, "/d/a\nb", "\\" + H + " */d/a\\nb"},
      {Crc, "cr\rx", "\\" + Crc + " *cr\\rx"},
      {S, "\r\n", "\\" + S + " *\\r\\n"},
      {H, "back\\slash\n", "\\" + H + " *back\\\\slash\\n"},
      {H, " lead\n ", "\\" + H + " * lead\\n "},
      {H, "back\\slash", H + " *back\\slash"},  // no line break: as ever
      {H, "tab\tx", H + " *tab\tx"},
      {Crc, "/d/\\n", Crc + " */d/\\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Record);
    EXPECT_EQ(RecordLine(C.Token, C.Name), C.Record);
    std::string Token, Name;
    ASSERT_TRUE(ParseChecksumLine(C.Record, Token, Name));
    EXPECT_EQ(Token, C.Token);
    EXPECT_EQ(Name, C.Name);
    // The end lists show such a name escaped as its record writes it, led by the backslash.
    const bool Escaped = C.Record.front() == '\\';
    EXPECT_EQ(EndListLine(C.Record),
              "   " + (Escaped ? "\\" + C.Record.substr(1 + C.Token.size() + 2) : C.Name));
  }
  std::string Name = "junk";
  EXPECT_FALSE(UnescapeName("a\\", Name));
  EXPECT_EQ(Name, "");
  EXPECT_FALSE(UnescapeName("\\t", Name));
  ASSERT_TRUE(UnescapeName("\\\\n\\n", Name));
  EXPECT_EQ(Name, "\\n\n");
}

}  // namespace
