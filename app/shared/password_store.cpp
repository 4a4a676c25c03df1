/*
 * Turns passwords into salted PBKDF2 records, checks typed text against the stored value, and runs
 * the delayed reset. A check first tells a record from the older Base64 form by its characters,
 * then decodes, normalizes and compares; a correct older value is rewritten as a record. The
 * background check reads the stored value on the main queue, derives elsewhere, and comes back to
 * the main queue to see that the value still stands before it reports. The reset functions share
 * one deadline, whose state lives entirely in the user defaults, so a request, a review and the
 * final clearing agree across relaunches.
 */
#include "app/shared/password_store.h"

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/shared/debug_log.h"
#include "app/shared/local_time_text.h"
#include "app/shared/real_time_deadline.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "platform/os/base64.h"
#include "platform/os/host.h"
#include "platform/os/random.h"

namespace app {

namespace {

// Compared whole with a record's first part, so it must not contain the "$" that split() cuts at.
constexpr std::string_view kScheme = "pbkdf2-sha256";
// The length of one SHA-256 output, so a derivation needs a single PBKDF2 block. It must stay
// within the 16 to 64 bytes parseRecord accepts, or new records would read back as unreadable.
constexpr size_t kKeyBytes = 32;

// Malformed UTF-8 does not fail here: ICU puts U+FFFD in place of the bad bytes. Where the bytes
// themselves matter, validUtf8 has to run first, as checkLegacy does.
std::optional<std::string> nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance, so it is not deleted; on failure the pointer must not be used,
  // hence the status test before normalize().
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString normalized = normalizer->normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

// Works by a round trip through UTF-16: a lone byte FF becomes U+FFFD and returns as EF BF BD,
// which differs from the input. A real U+FFFD in the input returns unchanged and passes.
bool validUtf8(std::string_view bytes) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
  std::string back;
  u.toUTF8String(back);
  return back == bytes;
}

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

// Standard Base64 with "=" padding, no line breaks; nullopt for anything else.
std::optional<std::string> unbase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const size_t firstPad = text.find('=');
  // Padding may fill only the last two places: "ab==" has its first "=" at 2 and passes, "a==="
  // has it at 1 and is refused. The subtraction cannot wrap, since a text with "=" in it is at
  // least four characters long by now.
  if (firstPad != std::string_view::npos &&
      (firstPad < text.size() - 2 || text.substr(firstPad).find_first_not_of('=') != std::string_view::npos))
    return std::nullopt;
  for (char c : text)
    if (!isBase64Char(c)) return std::nullopt;
  return os::base64Decode(std::string(text));
}

// The lengths are compared first because memeql_sec takes one length for both sides. Its time does
// not depend on where the bytes differ.
bool sameBytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && memeql_sec(a.data(), b.data(), a.size()) != 0;
}

// Empty parts are kept, so n separators give n + 1 parts: "a$$b" yields "a", "" and "b". The parts
// are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  while (true) {
    size_t at = text.find(sep, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

// A parsed record with its salt and key already decoded from Base64 to raw bytes.
struct Record {
  uint32_t iterations = 0;
  std::string salt;
  std::string key;
};

// A record whose rounds or key length lie outside sane bounds is damage: deriving it could hold the
// main queue for minutes at each OK.
std::optional<Record> parseRecord(std::string_view record) {
  const std::vector<std::string_view> parts = split(record, '$');
  if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
  // Parsed in 64 bits and narrowed only after the range test.
  uint64_t iterations = 0;
  auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  // The number must fill its whole part: "600000x" stops before the end and is refused, and a
  // count too large for 64 bits sets `ec`.
  if (ec != std::errc() || end != parts[1].data() + parts[1].size() ||
      iterations < kPasswordIterationsAtLeast || iterations > kPasswordIterationsAtMost)
    return std::nullopt;
  std::optional<std::string> salt = unbase64(parts[2]);
  std::optional<std::string> key = unbase64(parts[3]);
  if (!salt || !key || salt->empty() || key->size() < kPasswordKeyBytesAtLeast ||
      key->size() > kPasswordKeyBytesAtMost)
    return std::nullopt;
  // The cast loses nothing, as the upper bound of 10000000 fits in 32 bits.
  return Record{static_cast<uint32_t>(iterations), std::move(*salt), std::move(*key)};
}

PasswordCheck checkRecord(std::string_view stored, std::string_view typed) {
  const std::optional<Record> record = parseRecord(stored);
  if (!record) return PasswordCheck::unreadable;
  std::optional<std::string> normalized = nfc(typed);
  if (!normalized) return PasswordCheck::unreadable;
  // Rounds and key length come from the record, not from today's constants: a record with 10000
  // rounds and a 16-byte key is derived with just those. Raising kPasswordIterations therefore
  // leaves existing records usable.
  std::optional<std::string> derived =
      pbkdf2Sha256(*normalized, record->salt, record->iterations, record->key.size());
  if (!derived) return PasswordCheck::unreadable;
  return sameBytes(*derived, record->key) ? PasswordCheck::correct : PasswordCheck::wrong;
}

// Both sides are normalized because the stored bytes need not be: "é" stored as one code point
// matches "e" typed with a combining accent.
PasswordCheck checkLegacy(std::string_view stored, std::string_view typed) {
  std::optional<std::string> bytes = unbase64(stored);
  // No password is ever empty: an empty value is damage, and only the reset opens it.
  if (!bytes || bytes->empty() || !validUtf8(*bytes)) return PasswordCheck::unreadable;
  std::optional<std::string> a = nfc(*bytes);
  std::optional<std::string> b = nfc(typed);
  if (!a || !b) return PasswordCheck::unreadable;
  return sameBytes(*a, *b) ? PasswordCheck::correct : PasswordCheck::wrong;
}

// One character outside the Base64 alphabet is enough. A damaged older value holding a line break
// thus counts as a record, which parseRecord then refuses, so it still ends as unreadable.
bool isRecord(std::string_view stored) {
  for (char c : stored)
    if (!isBase64Char(c)) return true;
  return false;
}

std::optional<std::string> storedPasswordText() {
  return os::Host::current().defaults().string(kUserdefaultsAppPassword);
}

}  // namespace

std::optional<std::string> pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations,
                                        size_t length) {
  // PBKDF2 is defined for a positive number of rounds, so zero is turned away before Nettle sees
  // it.
  if (iterations == 0) return std::nullopt;
  std::string out(length, '\0');
  pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), iterations,
                     salt.size(), reinterpret_cast<const uint8_t*>(salt.data()), length,
                     reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

// The fresh salt makes two records of the same password differ. With the default rounds a record
// has 90 characters: 13 for the scheme, 6 for the rounds, 24 for the salt, 44 for the key and 3
// separators. `iterations` must lie within the bounds parseRecord enforces, or the result cannot
// be checked later.
std::optional<std::string> passwordRecord(std::string_view password, uint32_t iterations) {
  std::optional<std::string> normalized = nfc(password);
  if (!normalized) return std::nullopt;
  std::optional<std::string> salt = os::secureRandomBytes(kPasswordSaltBytes);
  if (!salt) return std::nullopt;
  std::optional<std::string> key = pbkdf2Sha256(*normalized, *salt, iterations, kKeyBytes);
  if (!key) return std::nullopt;
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + os::base64Encode(*salt) + "$" +
         os::base64Encode(*key);
}

PasswordCheck checkPasswordAgainst(std::string_view stored, std::string_view typed) {
  return isRecord(stored) ? checkRecord(stored, typed) : checkLegacy(stored, typed);
}

bool isPasswordSet() {
  return os::Host::isInstalled() && os::Host::current().defaults().has(kUserdefaultsAppPassword);
}

// False when either text cannot be normalized, even if both hold the same bytes.
bool samePassword(std::string_view a, std::string_view b) {
  const std::optional<std::string> first = nfc(a);
  const std::optional<std::string> second = nfc(b);
  return first && second && *first == *second;
}

bool storeAppPassword(std::string_view password) {
  std::optional<std::string> record = passwordRecord(password);
  if (!record) return false;
  return os::Host::current().defaults().setAndStore(kUserdefaultsAppPassword, os::Value::string(*record));
}

PasswordCheck verifyAppPassword(std::string_view typed) {
  std::optional<std::string> stored = storedPasswordText();
  if (!stored) return PasswordCheck::unreadable;
  const PasswordCheck result = checkPasswordAgainst(*stored, typed);
  // A failed rewrite does not alter the outcome: the older value still stands, and the next
  // correct check tries again.
  if (result == PasswordCheck::correct && !isRecord(*stored)) storeAppPassword(typed);
  return result;
}

void verifyAppPasswordOffMainQueue(std::string typed, std::function<void(PasswordCheck)> done) {
  std::optional<std::string> stored = storedPasswordText();
  if (!stored) {
    os::DispatchQueue::main().async([done = std::move(done)] { done(PasswordCheck::unreadable); });
    return;
  }
  // The lambda owns its text and callback, because the caller's frame is gone by the time it runs.
  os::DispatchQueue::global().async(
      [stored = std::move(*stored), typed = std::move(typed), done = std::move(done)]() mutable {
        const PasswordCheck result = checkPasswordAgainst(stored, typed);
        os::DispatchQueue::main().async(
            [stored = std::move(stored), typed = std::move(typed), done = std::move(done), result]() mutable {
              // The password may have been replaced or removed during the derivation. Without this
              // comparison an outdated password could be reported as correct, and the upgrade
              // below could overwrite the new one. A removed value also differs, and the new round
              // then reports unreadable.
              if (storedPasswordText() != stored) {
                verifyAppPasswordOffMainQueue(std::move(typed), std::move(done));
                return;
              }
              // The upgrade comes before `done`, so the callback already finds the record in
              // place.
              if (result == PasswordCheck::correct && !isRecord(stored)) storeAppPassword(typed);
              done(result);
            });
      });
}

void upgradeLegacyPassword() {
  if (!isPasswordSet()) return;
  std::optional<std::string> stored = storedPasswordText();
  // A record is only parsed here; no typed text is at hand to check its key against.
  if (stored && isRecord(*stored)) {
    if (!parseRecord(*stored))
      addLog("The stored password cannot be read; the password gate offers its reset.");
    return;
  }
  std::optional<std::string> bytes = stored ? unbase64(*stored) : std::nullopt;
  if (!bytes || bytes->empty() || !validUtf8(*bytes)) {
    addLog("The stored password cannot be read; the password gate offers its reset.");
    return;
  }
  // No typing is needed for this upgrade, since the older form holds the password itself.
  if (!storeAppPassword(*bytes))
    addLog("The stored password could not be stored in its new form; the old one stays.");
}

namespace {

// One constant object can serve every caller: it holds only key names and a duration.
const RealTimeDeadline& resetDeadline() {
  static constexpr RealTimeDeadline deadline{
      kUserdefaults24HoursClearPasswordTime, kUserdefaults24HoursClearPasswordBootId,
      kUserdefaults24HoursClearPasswordBootTime, kPasswordResetSeconds};
  return deadline;
}

}  // namespace

bool requestPasswordReset(os::MainQueueTimer& oneShot) {
  addLog("Enter password view reset clicked");
  os::UserDefaults& defaults = os::Host::current().defaults();
  // Real time decides in this boot, relaunches included: the boot and its clock's reading go
  // beside the deadline, into the same write.
  const std::optional<os::Value> earlierBoot = defaults.object(kUserdefaults24HoursClearPasswordBootId);
  const std::optional<os::Value> earlierDue = defaults.object(kUserdefaults24HoursClearPasswordBootTime);
  const std::optional<os::Value> earlierDate = defaults.object(kUserdefaults24HoursClearPasswordTime);
  // Overwrites the keys in memory, so the three earlier values have to be read before this call.
  const os::Date deadline = resetDeadline().set();
  // A deadline only in memory would remove the password in this run but never after a relaunch:
  // a reset that is not on disk is no reset, and an earlier one stands as it was.
  std::string error;
  if (!defaults.setAndStore(kUserdefaults24HoursClearPasswordTime, os::Value::date(deadline), &error)) {
    // Clearing first matters where a key had no earlier value: restoring alone would leave the new
    // value there. Each key is put back separately, as an earlier deadline may have had no boot
    // record.
    resetDeadline().forget();
    if (earlierBoot) defaults.set(kUserdefaults24HoursClearPasswordBootId, *earlierBoot);
    if (earlierDue) defaults.set(kUserdefaults24HoursClearPasswordBootTime, *earlierDue);
    if (earlierDate) defaults.set(kUserdefaults24HoursClearPasswordTime, *earlierDate);
    addLog("The password reset could not be stored: " + error);
    return false;
  }
  addLog("password will be clear after 24 hours - " + localTimeText(deadline));
  // Its 24 hours stand still while the machine sleeps: by the time it fires the watch may have
  // cleared the password already and a new one stands, or a later reset is pending.
  oneShot.start(kPasswordResetSeconds, false, [] {
    // The test is made when the timer fires, not when it is armed; if the reset is not due then,
    // nothing happens.
    if (passwordResetDue()) clearPassword();
  });
  if (Shell* d = shell()) d->watchPasswordResetDeadline();
  return true;
}

bool passwordResetPending() { return resetDeadline().pending(); }

bool passwordResetDue() { return resetDeadline().reached(); }

void reviewPasswordResetDeadline() {
  const RealTimeDeadline::Reviewed reviewed = resetDeadline().review();
  switch (reviewed.what) {
    case RealTimeDeadline::Review::unchanged:
      break;
    case RealTimeDeadline::Review::notADate:
      addLog("The password reset's deadline is not a date: no reset is pending.");
      break;
    case RealTimeDeadline::Review::followsRealTime:
      addLog("The clock was changed; the password reset's deadline follows the time that has passed: " +
             localTimeText(reviewed.date));
      break;
    case RealTimeDeadline::Review::broughtBack:
      addLog(
          "The password reset's deadline lay more than 24 hours ahead; password will be clear after 24 hours "
          "- " +
          localTimeText(reviewed.date));
      break;
  }
}

// Deadline and password go together: a deadline left behind would still be due and would clear the
// next password set.
void clearPassword() {
  resetDeadline().forget();
  os::Host::current().defaults().remove(kUserdefaultsAppPassword);
  addLog("password is cleard after 24 hours");
}

}  // namespace app
