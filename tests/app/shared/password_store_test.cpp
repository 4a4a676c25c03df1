// The password record: the derivation against the published vector, fresh salts, one password
// for both spellings of an accent, unreadable values, the legacy form's upgrade and the reset.
#include "app/shared/password_store.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/ui/control.h"
#include "tests/support/day.h"

namespace {

using app::PasswordCheck;

// The loop variable is unsigned so that bytes from 0x80 up do not turn negative and index before
// the digits. For 0xac the high half is 10 and the low half 12, giving "ac".
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(PasswordRecord, DerivationMatchesThePublishedVector) {
  // RFC 7914 section 11: PBKDF2-HMAC-SHA256 (P="passwd", S="salt", c=1, dkLen=64).
  EXPECT_EQ(hex(*app::pbkdf2Sha256("passwd", "salt", 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

TEST(PasswordRecord, DerivationOverManyRoundsMatchesThePublishedVector) {
  // RFC 7914 section 11: (P="Password", S="NaCl", c=80000, dkLen=64).
  EXPECT_EQ(hex(*app::pbkdf2Sha256("Password", "NaCl", 80000, 64)),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

// Records stored before, by OpenSSL's PBKDF2 (its salt "pepper-and-salt!"), open as they did.
TEST(PasswordRecord, RecordsStoredBeforeStillOpen) {
  struct Case {
    const char* record;
    const char* password;
  };
  const Case cases[] = {
      {"pbkdf2-sha256$10000$cGVwcGVyLWFuZC1zYWx0IQ==$aHHmLELnInI/Jw2VcRgHFkGZwY1AlVXp0XI59+MCc3Q=",
       "caf\u00e9 au lait"},
      {"pbkdf2-sha256$600000$cGVwcGVyLWFuZC1zYWx0IQ==$zQYZLvCG5GO22q+tbGpeBoRTIMQvvNVWuzQsxGVq1q8=",
       "secret"},
  };
  for (const Case& c : cases) {
    // The two records carry different round counts, so the check has to use the count stored in
    // the record and not the one used for new records.
    EXPECT_EQ(app::checkPasswordAgainst(c.record, c.password), PasswordCheck::correct) << c.record;
    EXPECT_EQ(app::checkPasswordAgainst(c.record, "Secret"), PasswordCheck::wrong) << c.record;
  }
  // And one made now has their layout: scheme, rounds, a 16-byte salt and a 32-byte key in Base64.
  const std::string made = *app::passwordRecord("secret");
  // Compared with the second record because it has the same six-digit round count; the first is
  // one character shorter. The length is 21 for scheme and rounds, 24 for the salt, 1 for the
  // separator and 44 for the key: 90 in all.
  ASSERT_EQ(made.size(), std::string(cases[1].record).size()) << made;
  EXPECT_EQ(made.substr(0, 21), "pbkdf2-sha256$600000$");
  // 16 bytes of salt take 24 Base64 characters, so the separator before the key sits at position
  // 45.
  EXPECT_EQ(made[21 + 24], '$');
}

TEST(PasswordRecord, FreshSaltsOneNormalFormAndUnreadableValues) {
  // The lowest accepted round count, 10000, keeps the repeated derivations in this test short.
  // Without the second argument a record gets 600000.
  const std::string a = *app::passwordRecord("caf\u00e9", app::kPasswordIterationsAtLeast);
  const std::string b = *app::passwordRecord("caf\u00e9", app::kPasswordIterationsAtLeast);
  // The same password twice must give different records, so records can be compared only through
  // checkPasswordAgainst().
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("pbkdf2-sha256$10000$", 0), 0u);
  for (const std::string& record : {a, b}) {
    EXPECT_EQ(app::checkPasswordAgainst(record, "caf\u00e9"), PasswordCheck::correct);
    // An e followed by a combining accent must match the single accented character, so both are
    // brought to one form before derivation. The next line shows that the accent still counts.
    EXPECT_EQ(app::checkPasswordAgainst(record, "cafe\u0301"), PasswordCheck::correct);
    EXPECT_EQ(app::checkPasswordAgainst(record, "cafe"), PasswordCheck::wrong);
  }
  // The legacy form: Base64 of the UTF-8 password.
  EXPECT_EQ(app::checkPasswordAgainst("c2VjcmV0", "secret"), PasswordCheck::correct);
  EXPECT_EQ(app::checkPasswordAgainst("c2VjcmV0", "Secret"), PasswordCheck::wrong);
  // Damaged values must come back as unreadable, not wrong, since no typed password could ever
  // match them. They include a missing field, another scheme, rounds that are zero or not a
  // number, broken Base64 and an empty value.
  for (const char* stored :
       {"pbkdf2-sha256$1000$c2FsdA==", "scrypt$1000$c2FsdA==$a2V5", "pbkdf2-sha256$x$c2FsdA==$a2V5",
        "pbkdf2-sha256$1000$not base64$a2V5", "pbkdf2-sha256$0$c2FsdA==$a2V5", "c2VjcmV0=", "/w==", ""})
    EXPECT_EQ(app::checkPasswordAgainst(stored, "secret"), PasswordCheck::unreadable) << stored;
}

// Rounds and key lengths outside sane bounds are damage, refused before any derivation starts.
TEST(PasswordRecord, RoundsAndKeyLengthOutsideTheirBoundsAreUnreadable) {
  struct Case {
    const char* record;
    PasswordCheck expected;
  };
  // Here "wrong" means the record was accepted and derived, so it marks the allowed side of a
  // limit. 9999 rounds are refused and 10000 accepted; a 15-byte key is refused and a 16-byte one
  // accepted; the two longest keys differ by one byte across the upper limit. 18446744073709551616
  // is 2 to the power 64: a parser that wrapped around would read it as 0 rounds.
  const Case cases[] = {
      {"pbkdf2-sha256$9999$MDEyMzQ1Njc4OWFiY2RlZg==$a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s=",
       PasswordCheck::unreadable},
      {"pbkdf2-sha256$10000$MDEyMzQ1Njc4OWFiY2RlZg==$a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s=",
       PasswordCheck::wrong},
      {"pbkdf2-sha256$10000001$MDEyMzQ1Njc4OWFiY2RlZg==$a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s=",
       PasswordCheck::unreadable},
      {"pbkdf2-sha256$4000000000$MDEyMzQ1Njc4OWFiY2RlZg==$a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s=",
       PasswordCheck::unreadable},
      {"pbkdf2-sha256$18446744073709551616$MDEyMzQ1Njc4OWFiY2RlZg==$"
       "a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s=",
       PasswordCheck::unreadable},
      {"pbkdf2-sha256$10000$MDEyMzQ1Njc4OWFiY2RlZg==$a2tra2tra2tra2tra2tr", PasswordCheck::unreadable},
      {"pbkdf2-sha256$10000$MDEyMzQ1Njc4OWFiY2RlZg==$a2tra2tra2tra2tra2traw==", PasswordCheck::wrong},
      {"pbkdf2-sha256$10000$MDEyMzQ1Njc4OWFiY2RlZg==$"
       "a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2traw==",
       PasswordCheck::wrong},
      {"pbkdf2-sha256$10000$MDEyMzQ1Njc4OWFiY2RlZg==$"
       "a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s=",
       PasswordCheck::unreadable},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::checkPasswordAgainst(c.record, "secret"), c.expected) << c.record;
}

class PasswordStoreTest : public support::DayOfUseTest {
 protected:
  // Starts the program at 10:00 on a machine last used at 07:30 the same day, with one setting
  // stored beforehand so that start-up finds it. Without a value the key is left alone. A test may
  // call this repeatedly; each launch starts with fresh logs, so counts of 1 hold per launch.
  void launchWith(const char* key, std::optional<os::Value> value) {
    support::HarnessOptions o;
    o.start = "2024-01-02 10:00:00";
    launchUsedBefore(
        o, support::daySettings(nlohmann::json::array(), nlohmann::json::array(), nlohmann::json::array()),
        "2024-01-02 07:30:00", [&](support::Harness& m) {
          if (value) m.defaults().set(key, *value);
        });
  }
};

TEST_F(PasswordStoreTest, StartUpUpgradesTheLegacyFormAndSaysWhenAValueCannotBeRead) {
  launchWith(app::kUserdefaultsAppPassword, os::Value::string("c2VjcmV0"));
  std::optional<std::string> stored = h->defaults().string(app::kUserdefaultsAppPassword);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->rfind("pbkdf2-sha256$600000$", 0), 0u);
  // The upgrade changes only the stored form: the same password must still open it.
  onMain([] { EXPECT_EQ(app::verifyAppPassword("secret"), PasswordCheck::correct); });
  // Start-up handles the password in plain form while upgrading it, so neither log may contain it.
  for (const std::string& line : h->debugLog()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  for (const std::string& line : h->console()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;

  // A value of another type, and an empty one (no password can be empty): the gate offers the reset.
  for (const os::Value& damaged : {os::Value::integer(7), os::Value::string("")}) {
    launchWith(app::kUserdefaultsAppPassword, damaged);
    EXPECT_EQ(count("The stored password cannot be read; the password gate offers its reset."), 1);
    // The typed text equals the stored integer written out, yet it must not match: a value of
    // another type is not converted to a string.
    onMain([] { EXPECT_EQ(app::verifyAppPassword("7"), PasswordCheck::unreadable); });
    EXPECT_EQ(h->defaults().object(app::kUserdefaultsAppPassword), damaged) << "left for the reset";
  }
}

TEST_F(PasswordStoreTest, TheResetClearsThePasswordAtItsDeadline) {
  launchWith(app::kUserdefaultsAppPassword, os::Value::string("c2VjcmV0"));
  // Declared outside the closure because the request takes it by reference and the timer has to
  // stay alive while the clock is advanced.
  os::MainQueueTimer gateTimer{app::kPasswordResetTimerLabel, os::MainQueueTimer::Runs::onMainRunLoop,
                               os::RunLoopMode::Default};
  onMain([&] { app::requestPasswordReset(gateTimer); });
  EXPECT_EQ(count("password will be clear after 24 hours - 2024-01-03 10:00:00"), 1);
  EXPECT_EQ(h->host().virtualExecutor().liveTimerCount("passwordExpiryCheck"), 1u);
  // One second before the deadline the password must still open; the single second added next
  // reaches 10:00:00 exactly and clears it.
  h->advance(86400 - 1);
  onMain([] { EXPECT_EQ(app::verifyAppPassword("secret"), PasswordCheck::correct); });
  h->advance(1);
  EXPECT_FALSE(h->defaults().has(app::kUserdefaultsAppPassword));
  // The deadline goes together with the password, so none is left behind to apply to a later one.
  EXPECT_FALSE(h->defaults().has(app::kUserdefaults24HoursClearPasswordTime));
  // The gate's timer and the expiry check both cover this deadline, but the clear may be reported
  // only once.
  EXPECT_EQ(count("password is cleard after 24 hours"), 1);
}

// A deadline is never further away than 24 hours, and one that is not a date is no reset: the
// gate offers Reset again instead of keeping it off for ever.
TEST_F(PasswordStoreTest, AtStartUpADeadlineTooFarAheadComesBackAndOneThatIsNoDateIsNoReset) {
  struct Case {
    const char* what;
    os::Value stored;
    std::optional<os::Value> after;  // nullopt: left as it was
    // A null pointer means that no particular line is expected.
    const char* log;
    bool pending;
  };
  // A deadline ten days ahead is pulled back to 24 hours after the launch, 2024-01-03 10:00:00.
  // Exactly 24 hours is still within the limit and stays untouched. The text also stays in the
  // settings but does not count as a pending reset.
  const Case cases[] = {
      {"ten days ahead", os::Value::date(support::at("2024-01-12 10:00:00")),
       os::Value::date(support::at("2024-01-03 10:00:00")),
       "The password reset's deadline lay more than 24 hours ahead; password will be clear after 24 hours - "
       "2024-01-03 10:00:00",
       true},
      {"24 hours ahead", os::Value::date(support::at("2024-01-03 10:00:00")), std::nullopt, nullptr, true},
      {"a text", os::Value::string("tomorrow"), std::nullopt,
       "The password reset's deadline is not a date: no reset is pending.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::HarnessOptions o;
    o.start = "2024-01-02 10:00:00";
    launchUsedBefore(
        o, support::daySettings(nlohmann::json::array(), nlohmann::json::array(), nlohmann::json::array()),
        "2024-01-02 07:30:00", [&](support::Harness& m) {
          m.defaults().set(app::kUserdefaultsAppPassword, os::Value::string(*app::passwordRecord(
                                                              "secret", app::kPasswordIterationsAtLeast)));
          m.defaults().set(app::kUserdefaults24HoursClearPasswordTime, c.stored);
        });
    EXPECT_EQ(h->defaults().object(app::kUserdefaults24HoursClearPasswordTime), c.after.value_or(c.stored));
    if (c.log) {
      EXPECT_EQ(count(c.log), 1);
    }
    // The expiry check runs only while a reset is pending, so the stored text must not start one.
    EXPECT_EQ(h->host().virtualExecutor().liveTimerCount("passwordExpiryCheck"), c.pending ? 1u : 0u);
    // Opens the preferences so that the reset button exists and can be looked up.
    onMain([] { app::appdelegate()->menuItem_Preferences(); });
    auto* reset = h->find<ui::Control>("btnResetPassword");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->isEnabled(), !c.pending);
    // Correcting or ignoring a deadline must never clear the password itself.
    EXPECT_TRUE(h->defaults().has(app::kUserdefaultsAppPassword));
  }
}

// The gate's own 24-hour timer stands still while the machine sleeps; the wall-clock watch clears
// on waking, and the late timer must not take a password set after that.
TEST_F(PasswordStoreTest, ALateResetTimerLeavesAPasswordSetAfterTheClear) {
  launchWith(app::kUserdefaultsAppPassword, os::Value::string("c2VjcmV0"));
  os::MainQueueTimer gateTimer{app::kPasswordResetTimerLabel, os::MainQueueTimer::Runs::onMainRunLoop,
                               os::RunLoopMode::Default};
  onMain([&] { app::requestPasswordReset(gateTimer); });
  // 25 hours carry the wall clock past the deadline while the gate's timer has hardly counted. The
  // few seconds after waking let the expiry check notice and clear.
  h->host().sleep(25 * 3600);
  h->advance(5);
  EXPECT_FALSE(h->defaults().has(app::kUserdefaultsAppPassword));
  EXPECT_EQ(count("password is cleard after 24 hours"), 1);
  onMain([] { ASSERT_TRUE(app::storeAppPassword("new one")); });
  // Enough waking time for the gate's timer to reach its full 24 hours. It then fires with no
  // reset pending and has to leave the new password alone.
  h->advance(86400);
  EXPECT_TRUE(h->defaults().has(app::kUserdefaultsAppPassword)) << "no reset was asked for this one";
  EXPECT_EQ(count("password is cleard after 24 hours"), 1);
}

}  // namespace
