/*
 * Keeps the app password in the host's defaults as a salted PBKDF2 record and checks typed text
 * against it. Text passes through nfc() before it is hashed or compared, so composed and
 * decomposed typing of one password agree. A stored value is either a "$"-separated record or the
 * bare Base64 of the password; isRecord() picks the path, and a correct check or
 * upgradeLegacyPassword() rewrites the second kind as the first. A reset stores a deadline beside
 * the password, and clearPassword() removes both.
 */
#include "app/leaving/password_store.h"

// The SHA-256 compression function is only reachable through the low-level interface.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "app/shared/debug_log.h"
#include "app/shared/local_time_text.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "platform/os/host.h"

namespace app {

namespace {

// The "-" in it lies outside the Base64 alphabet, which lets isRecord() tell a record from a
// legacy value. checkRecord() compares this text exactly, so changing it makes records already
// stored unreadable.
constexpr std::string_view kScheme = "pbkdf2-sha256";
// Used for new records only: a check derives as many bytes as the stored key has. 32 is one
// SHA-256 digest, so one pass of the derivation is enough; 33 would double the work.
constexpr size_t kKeyBytes = 32;

// An "e" followed by U+0301 and the single U+00E9 both come out as U+00E9. Malformed UTF-8 is not
// refused here, as fromUTF8 puts U+FFFD in its place; nullopt means that ICU itself failed.
std::optional<std::string> nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString normalized =
      normalizer->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

// Works by a round trip: a malformed byte becomes U+FFFD on the way in and three other bytes on
// the way back, so the texts differ. A genuine U+FFFD comes back unchanged and passes.
bool validUtf8(std::string_view bytes) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
  std::string back;
  u.toUTF8String(back);
  return back == bytes;
}

std::string base64(std::string_view bytes) {
  // 16 bytes need 4 * ((16 + 2) / 3) = 24 characters. EVP_EncodeBlock also writes a NUL after
  // them, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

// Standard Base64 with "=" padding, no line breaks; nullopt for anything else.
std::optional<std::string> unbase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const size_t firstPad = text.find('=');
  // Padding may only be the last one or two characters: "ab=c" fails because "c" follows the "=",
  // "a===" because its first "=" is at 1, before 4 - 2. The subtraction cannot wrap, since a text
  // that gets here with a "=" has at least four characters.
  if (firstPad != std::string_view::npos &&
      (firstPad < text.size() - 2 || text.substr(firstPad).find_first_not_of('=') != std::string_view::npos))
    return std::nullopt;
  // EVP_DecodeBlock skips white space around the text, so the characters are checked before it
  // sees them.
  for (char c : text)
    if (!isBase64Char(c)) return std::nullopt;
  std::string out(3 * text.size() / 4, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives n = 3, and taking off its 2 pads
  // leaves the single byte "A".
  size_t pads = text.size() - (firstPad == std::string_view::npos ? text.size() : firstPad);
  out.resize(static_cast<size_t>(n) - pads);
  return out;
}

// Empty parts are kept: "a$$b" gives three parts and an empty text gives one, so the count is
// always the separators plus one. The parts are views into `text` and must not outlive it.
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

// Damage is reported as unreadable, never as wrong, so a caller can tell a broken record from a
// mistyped password. The round count comes from the record itself, so records made with different
// counts stay checkable.
PasswordCheck checkRecord(std::string_view record, std::string_view typed) {
  const std::vector<std::string_view> parts = split(record, '$');
  if (parts.size() != 4 || parts[0] != kScheme) return PasswordCheck::unreadable;
  uint32_t iterations = 0;
  // from_chars stops quietly at the first character that is not a digit, so the end is compared
  // too: "1000x" is refused. An empty field or a number above 4294967295 is refused through `ec`.
  auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  if (ec != std::errc() || end != parts[1].data() + parts[1].size() || iterations == 0)
    return PasswordCheck::unreadable;
  std::optional<std::string> salt = unbase64(parts[2]);
  std::optional<std::string> key = unbase64(parts[3]);
  if (!salt || !key || salt->empty() || key->empty()) return PasswordCheck::unreadable;
  std::optional<std::string> normalized = nfc(typed);
  if (!normalized) return PasswordCheck::unreadable;
  // Deriving exactly key->size() bytes gives CRYPTO_memcmp two buffers of equal length; its
  // running time does not depend on where they differ.
  std::optional<std::string> derived = pbkdf2Sha256(*normalized, *salt, iterations, key->size());
  if (!derived) return PasswordCheck::unreadable;
  return CRYPTO_memcmp(derived->data(), key->data(), key->size()) == 0 ? PasswordCheck::correct
                                                                        : PasswordCheck::wrong;
}

// A legacy value is the password itself in Base64. The stored bytes may not be normalized, so both
// sides go through nfc() before they are compared.
PasswordCheck checkLegacy(std::string_view stored, std::string_view typed) {
  std::optional<std::string> bytes = unbase64(stored);
  // No password is ever empty: an empty value is damage, and only the reset opens it.
  if (!bytes || bytes->empty() || !validUtf8(*bytes)) return PasswordCheck::unreadable;
  std::optional<std::string> a = nfc(*bytes);
  std::optional<std::string> b = nfc(typed);
  if (!a || !b) return PasswordCheck::unreadable;
  // The sizes are compared first because CRYPTO_memcmp reads a->size() bytes from both sides.
  return a->size() == b->size() && CRYPTO_memcmp(a->data(), b->data(), a->size()) == 0 ? PasswordCheck::correct
                                                                                       : PasswordCheck::wrong;
}

// Only sorts, does not validate: a text such as "a b" counts as a record and checkRecord() then
// finds it unreadable, while an empty text counts as legacy and is unreadable there.
bool isRecord(std::string_view stored) {
  for (char c : stored)
    if (!isBase64Char(c)) return true;
  return false;
}

std::optional<std::string> storedPasswordText() {
  return os::Host::current().defaults().string(kUserdefaultsAppPassword);
}

}  // namespace

// The HMAC key pads are hashed once and each round is two bare compressions of a pre-padded
// block: the same bytes as PKCS5_PBKDF2_HMAC at about half its cost, which is what keeps a
// check of 600,000 rounds under half a second on a machine without SHA instructions.
std::optional<std::string> pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations,
                                        size_t length) {
  if (iterations == 0) return std::nullopt;
  // HMAC wants a key of one whole block. A password of up to 64 bytes is used as it is with zeros
  // behind it; one of 65 or more is replaced by its 32-byte digest.
  unsigned char key[SHA256_CBLOCK] = {};
  if (password.size() > sizeof key)
    SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), key);
  else
    std::memcpy(key, password.data(), password.size());
  unsigned char pad[SHA256_CBLOCK];
  // After the set-up below each context has taken in exactly one 64-byte pad, so its state words
  // are complete. They serve as starting points that are copied for every hash and must not be
  // updated themselves.
  SHA256_CTX inner, outer;
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = key[i] ^ 0x36;
  SHA256_Init(&inner);
  SHA256_Update(&inner, pad, sizeof pad);
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = key[i] ^ 0x5c;
  SHA256_Init(&outer);
  SHA256_Update(&outer, pad, sizeof pad);
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(pad, sizeof pad);

  // A 32-byte message after a 64-byte pad: 0x80, zeros, the bit length 768 at the end.
  unsigned char block[SHA256_CBLOCK] = {};
  block[SHA256_DIGEST_LENGTH] = 0x80;
  block[SHA256_CBLOCK - 2] = 0x03;
  // Writes the eight state words with the highest byte first, as SHA-256 orders its digest. It
  // touches only the first 32 bytes of `block`, so the padding behind them stays ready for the
  // next compression.
  auto digestInto = [&block](const SHA256_CTX& c) {
    for (int i = 0; i < 8; ++i) {
      block[4 * i] = static_cast<unsigned char>(c.h[i] >> 24);
      block[4 * i + 1] = static_cast<unsigned char>(c.h[i] >> 16);
      block[4 * i + 2] = static_cast<unsigned char>(c.h[i] >> 8);
      block[4 * i + 3] = static_cast<unsigned char>(c.h[i]);
    }
  };

  std::string out;
  out.reserve(length + SHA256_DIGEST_LENGTH);
  // Each pass yields 32 bytes: a length of 40 takes two passes, and the 64 bytes are cut to 40 at
  // the end. PBKDF2 counts its blocks from 1 and appends the number to the salt as four big-endian
  // bytes.
  for (uint32_t index = 1; out.size() < length; ++index) {
    const unsigned char counter[4] = {static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
                                      static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
    // The first round uses the ordinary interface because salt and counter can have any length and
    // do not fit the prepared block.
    SHA256_CTX c = inner;
    SHA256_Update(&c, salt.data(), salt.size());
    SHA256_Update(&c, counter, sizeof counter);
    SHA256_Final(block, &c);
    c = outer;
    SHA256_Update(&c, block, SHA256_DIGEST_LENGTH);
    SHA256_Final(block, &c);
    unsigned char sum[SHA256_DIGEST_LENGTH];
    std::memcpy(sum, block, sizeof sum);
    block[SHA256_DIGEST_LENGTH] = 0x80;
    std::memset(block + SHA256_DIGEST_LENGTH + 1, 0, SHA256_CBLOCK - SHA256_DIGEST_LENGTH - 1);
    block[SHA256_CBLOCK - 2] = 0x03;
    // Starts at 1 because the first round is already in `sum`; with one iteration the loop does
    // not run. `block` carries each digest into the next compression, and `c` is copied afresh
    // because SHA256_Transform changes it.
    for (uint32_t round = 1; round < iterations; ++round) {
      c = inner;
      SHA256_Transform(&c, block);
      digestInto(c);
      c = outer;
      SHA256_Transform(&c, block);
      digestInto(c);
      for (size_t i = 0; i < sizeof sum; ++i) sum[i] ^= block[i];
    }
    out.append(reinterpret_cast<const char*>(sum), sizeof sum);
    OPENSSL_cleanse(&c, sizeof c);
    OPENSSL_cleanse(sum, sizeof sum);
  }
  OPENSSL_cleanse(&inner, sizeof inner);
  OPENSSL_cleanse(&outer, sizeof outer);
  OPENSSL_cleanse(block, sizeof block);
  out.resize(length);
  return out;
}

// The salt is new on each call, so two records of the same password differ and cannot be compared
// as texts. Zero iterations, a failed normalization or a failed random source give nullopt.
std::optional<std::string> passwordRecord(std::string_view password, uint32_t iterations) {
  std::optional<std::string> normalized = nfc(password);
  if (!normalized) return std::nullopt;
  std::string salt(kPasswordSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
    return std::nullopt;
  std::optional<std::string> key = pbkdf2Sha256(*normalized, salt, iterations, kKeyBytes);
  if (!key) return std::nullopt;
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + base64(salt) + "$" + base64(*key);
}

PasswordCheck checkPasswordAgainst(std::string_view stored, std::string_view typed) {
  return isRecord(stored) ? checkRecord(stored, typed) : checkLegacy(stored, typed);
}

// Tests only that the key is present, so a value that cannot be read still counts as a set
// password. Without an installed host the answer is false and current() is not called.
bool isPasswordSet() {
  return os::Host::isInstalled() && os::Host::current().defaults().has(kUserdefaultsAppPassword);
}

bool samePassword(std::string_view a, std::string_view b) {
  const std::optional<std::string> first = nfc(a);
  const std::optional<std::string> second = nfc(b);
  return first && second && *first == *second;
}

// When no record can be made, it returns false before touching the defaults, so the earlier value
// stays.
bool storeAppPassword(std::string_view password) {
  std::optional<std::string> record = passwordRecord(password);
  if (!record) return false;
  return os::Host::current().defaults().setAndStore(kUserdefaultsAppPassword, os::Value::string(*record));
}

PasswordCheck verifyAppPassword(std::string_view typed) {
  std::optional<std::string> stored = storedPasswordText();
  if (!stored) return PasswordCheck::unreadable;
  const PasswordCheck result = checkPasswordAgainst(*stored, typed);
  // The typed text has just matched, so it can replace the legacy value. The outcome is ignored:
  // the check stays correct even if storing fails.
  if (result == PasswordCheck::correct && !isRecord(*stored)) storeAppPassword(typed);
  return result;
}

// Needs no typing, because a legacy value contains the password. A value that is present but is
// not a string takes the unreadable branch as well.
void upgradeLegacyPassword() {
  if (!isPasswordSet()) return;
  std::optional<std::string> stored = storedPasswordText();
  if (stored && isRecord(*stored)) return;
  std::optional<std::string> bytes = stored ? unbase64(*stored) : std::nullopt;
  if (!bytes || bytes->empty() || !validUtf8(*bytes)) {
    addLog("The stored password cannot be read; the password gate offers its reset.");
    return;
  }
  if (!storeAppPassword(*bytes)) addLog("The stored password could not be stored in its new form; the old one stays.");
}

// Asking again stops the earlier timer and overwrites the deadline, so the wait starts over from
// the latest request. The deadline in the defaults decides; the timer only prompts a look at it.
void requestPasswordReset(os::TimerRef& oneShot) {
  addLog("Enter password view reset clicked");
  os::stopAndForget(oneShot);
  os::Host& host = os::Host::current();
  const os::Date deadline = host.clock().now().adding(kPasswordResetSeconds);
  host.defaults().set(kUserdefaults24HoursClearPasswordTime, os::Value::date(deadline));
  addLog("password will be clear after 24 hours - " + localTimeText(deadline));
  // Its 24 hours stand still while the machine sleeps: by the time it fires the wall-clock watch may
  // have cleared the password already and a new one stands, or a later reset is pending.
  oneShot = os::Timer::make(
      kPasswordResetSeconds, false,
      [](os::Timer&) {
        if (passwordResetDue()) clearPassword();
      },
      "passwordReset");
  os::RunLoop::main().add(oneShot, os::RunLoopMode::Default);
  if (Shell* d = shell()) d->watchPasswordResetDeadline();
}

// The exact moment of the deadline already counts as due. Without a stored deadline nothing is
// due, so a timer that fires after clearPassword() does nothing.
bool passwordResetDue() {
  os::Host& host = os::Host::current();
  std::optional<os::Date> deadline = host.defaults().date(kUserdefaults24HoursClearPasswordTime);
  return deadline && !(host.clock().now() < *deadline);
}

// The deadline has to go along with the password: left behind, it would already be due and would
// clear the next password set.
void clearPassword() {
  os::UserDefaults& defaults = os::Host::current().defaults();
  defaults.remove(kUserdefaults24HoursClearPasswordTime);
  defaults.remove(kUserdefaultsAppPassword);
  addLog("password is cleard after 24 hours");
}

}  // namespace app
