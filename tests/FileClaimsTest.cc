// Which files a run may replace, told by the identity of the file that holds
// a name: no mount or file system needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/FileClaims.h"

namespace dimcut {
namespace {

FileId file(uint64_t device, uint64_t number) {
  FileId id;
  id.valid = true;
  id.device = device;
  id.file = number;
  return id;
}

struct EarlierClaim {
  FileId id;
  const char* hostName;
  const char* entryName;
};

struct ClaimCase {
  const char* what;
  std::vector<EarlierClaim> claims;  // in the order the run made the files
  FileId held;                       // the file that holds the name now
  const char* entryName;             // the entry that wants the name
  const char* claimant;              // the host name returned; null for none
};

void PrintTo(const ClaimCase& k, std::ostream* os) { *os << k.what; }

class Claims : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(Claims, TellWhoseFileHoldsTheName) {
  const ClaimCase& k = GetParam();
  FileClaims claims;
  for (const EarlierClaim& c : k.claims) claims.claim(c.id, c.hostName, c.entryName);
  const char* found = claims.claimant(k.held, k.entryName);
  if (k.claimant == nullptr) {
    EXPECT_EQ(found, nullptr) << found;
  } else {
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, k.claimant);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FileClaims, Claims,
    ::testing::Values(
        ClaimCase{"nothing_claimed", {}, file(1, 10), "README.TXT", nullptr},
        // A later disk's entry of the same name replaces the earlier file.
        ClaimCase{"same_entry_name",
                  {{file(1, 10), "README.TXT", "README.TXT"}},
                  file(1, 10),
                  "README.TXT",
                  nullptr},
        // A file system that ignores case: "README.TXT" opens readme.txt.
        ClaimCase{"other_entry_name_same_file",
                  {{file(1, 10), "readme.txt", "readme.txt"}},
                  file(1, 10),
                  "README.TXT",
                  "readme.txt"},
        // Two entry names that map to one host name.
        ClaimCase{"other_entry_name_same_host_name",
                  {{file(1, 10), "A_B",
                    "A\x01"
                    "B"}},
                  file(1, 10),
                  "A\x02"
                  "B",
                  "A_B"},
        ClaimCase{"a_file_the_run_did_not_make",
                  {{file(1, 10), "readme.txt", "readme.txt"}},
                  file(1, 11),
                  "README.TXT",
                  nullptr},
        ClaimCase{"same_number_on_another_device",
                  {{file(1, 10), "readme.txt", "readme.txt"}},
                  file(2, 10),
                  "README.TXT",
                  nullptr},
        ClaimCase{"held_file_unknown",
                  {{file(1, 10), "readme.txt", "readme.txt"}},
                  FileId{},
                  "README.TXT",
                  nullptr},
        // The host gave a freed file number to a later file of the run:
        // the latest claim counts.
        ClaimCase{"number_given_out_again_to_the_same_entry",
                  {{file(1, 10), "OLD.TXT", "OLD.TXT"}, {file(1, 10), "NEW.TXT", "NEW.TXT"}},
                  file(1, 10),
                  "NEW.TXT",
                  nullptr},
        ClaimCase{"number_given_out_again_to_another_entry",
                  {{file(1, 10), "OLD.TXT", "OLD.TXT"}, {file(1, 10), "NEW.TXT", "NEW.TXT"}},
                  file(1, 10),
                  "OLD.TXT",
                  "NEW.TXT"},
        // A later disk's replacement is a new file, claimed anew.
        ClaimCase{"replaced_by_a_later_disk",
                  {{file(1, 10), "X.TXT", "X.TXT"}, {file(1, 12), "X.TXT", "X.TXT"}},
                  file(1, 12),
                  "x.txt",
                  "X.TXT"},
        // Japanese names: twelve CP932 bytes of half-width katakana are 36
        // UTF-8 bytes.
        ClaimCase{"longest_host_name",
                  {{file(1, 10),
                    "\xef\xbd\xb1\xef\xbd\xb1\xef\xbd\xb1\xef\xbd\xb1\xef\xbd\xb1\xef\xbd\xb1"
                    "\xef\xbd\xb1\xef\xbd\xb1.\xef\xbd\xb1\xef\xbd\xb1\xef\xbd\xb1",
                    "\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1.\xb1\xb1\xb1"}},
                  file(1, 10),
                  "OTHER",
                  "\xef\xbd\xb1\xef\xbd\xb1\xef\xbd\xb1\xef\xbd\xb1\xef\xbd\xb1\xef\xbd\xb1"
                  "\xef\xbd\xb1\xef\xbd\xb1.\xef\xbd\xb1\xef\xbd\xb1\xef\xbd\xb1"}),
    [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.what); });

// Where the host gives every spelling of a name a file number of its own,
// only the spelling can tell.
TEST(FileClaims, FindsClaimsByNameIgnoringCase) {
  FileClaims claims;
  claims.claim(file(1, 10), "readme.txt", "readme.txt");
  claims.claim(file(1, 11), "\xc3\xa9.txt", "\x82.txt");
  const struct {
    const char* hostName;
    const char* entryName;
    const char* claimant;
  } kCases[] = {
      {"README.TXT", "README.TXT", "readme.txt"},
      {"ReadMe.Txt", "ReadMe.Txt", "readme.txt"},
      {"readme.txt", "readme.txt", nullptr},    // the same entry name
      {"README.TX", "README.TX", nullptr},      // a shorter name
      {"README.TXT2", "README.TXT2", nullptr},  // a longer one
      // Only ASCII letters fold: "\xc3\x89" (capital e acute) stays apart
      // from "\xc3\xa9".
      {"\xc3\x89.TXT", "\x90.TXT", nullptr},
      {"\xc3\xa9.TXT", "\x90.TXT", "\xc3\xa9.txt"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.hostName);
    const char* found = claims.claimantIgnoringCase(k.hostName, k.entryName);
    if (k.claimant == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found, k.claimant);
    }
  }
}

TEST(FileClaims, ProtectsFilesByIdentity) {
  FileClaims claims;
  claims.protect(file(1, 10));
  claims.protect(FileId{});
  EXPECT_TRUE(claims.isProtected(file(1, 10)));
  EXPECT_FALSE(claims.isProtected(file(1, 11)));
  EXPECT_FALSE(claims.isProtected(file(2, 10)));
  EXPECT_FALSE(claims.isProtected(FileId{}));
}

}  // namespace
}  // namespace dimcut

namespace dimcut {
namespace {

// A run into subdirectories can make more files than the room taken at the
// start; room made before each file keeps every claim.
TEST(FileClaims, MakingRoomKeepsClaimsBeyondTheRootDirectories) {
  FileClaims claims;
  const uint64_t kFiles = 64 * 64 * 3;
  for (uint64_t i = 0; i < kFiles; ++i) {
    claims.makeRoom();
    claims.claim(file(7, i), "F" + std::to_string(i), "F");
  }
  const char* last = claims.claimant(file(7, kFiles - 1), "G");
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last, ("F" + std::to_string(kFiles - 1)).c_str());
}

}  // namespace
}  // namespace dimcut
