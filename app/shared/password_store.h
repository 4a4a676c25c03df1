#pragma once
// The program's one password under kUserdefaultsAppPassword, and its 24-hour reset.
//
// Promises:
//  - A password is set exactly when any value stands under the key; only the check reads it.
//  - storeAppPassword writes a record "pbkdf2-sha256$<iterations>$<salt>$<key>" (salt and key in
//    Base64; "$" lies outside the Base64 alphabet, which tells a record from the legacy form):
//    PBKDF2-HMAC-SHA-256 (Nettle) over the UTF-8 of the password in Normalization Form C, a fresh
//    16-byte salt from the kernel's secure random source, kPasswordIterations rounds. Keys compare
//    in constant time. Nothing is logged, printed or returned of the password itself.
//  - The gate's check runs off the main queue (verifyAppPasswordOffMainQueue): a record at the
//    upper bound of rounds takes seconds, and no screen, key or timer waits for it.
//  - The legacy form (Base64 of the UTF-8 password) is checked and, when start-up finds it,
//    replaced by a record at once (upgradeLegacyPassword).
//  - A value that is no text, an unparsable record, another scheme, rounds outside
//    kPasswordIterationsAtLeast..AtMost, a key outside kPasswordKeyBytesAtLeast..AtMost, bad
//    Base64 or bytes that are not UTF-8 are unreadable: no typed text opens them, and the caller
//    says so and offers the reset (start-up logs it).
// Main queue, but for pbkdf2Sha256, passwordRecord, checkPasswordAgainst and samePassword, which
// any thread may call.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/date.h"
#include "platform/os/main_queue_timer.h"

namespace app {

inline constexpr uint32_t kPasswordIterations = 600000;
inline constexpr uint32_t kPasswordIterationsAtLeast = 10000;
inline constexpr uint32_t kPasswordIterationsAtMost = 10000000;
inline constexpr size_t kPasswordKeyBytesAtLeast = 16;
inline constexpr size_t kPasswordKeyBytesAtMost = 64;
inline constexpr size_t kPasswordSaltBytes = 16;
inline constexpr double kPasswordResetSeconds = 86400;

enum class PasswordCheck { correct, wrong, unreadable };

// Raw PBKDF2-HMAC-SHA-256 (RFC 8018) of `length` bytes; nullopt when the library fails.
std::optional<std::string> pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations,
                                        size_t length);
// The record for `password` with a fresh salt; nullopt when the random source or the derivation fails.
std::optional<std::string> passwordRecord(std::string_view password,
                                          uint32_t iterations = kPasswordIterations);
// `typed` against a stored value (a record or the legacy Base64 form).
PasswordCheck checkPasswordAgainst(std::string_view stored, std::string_view typed);

// Whether two typed texts are one password: equal in Normalization Form C, as the record makes
// them (canonically equivalent texts are).
bool samePassword(std::string_view a, std::string_view b);

bool isPasswordSet();
// False when no record could be made or the store could not be written (a full disk): nothing
// has changed then, in memory or on disk.
bool storeAppPassword(std::string_view password);
// `typed` against the stored value, on the calling (main) queue: a correct legacy-form password is
// stored again as a record before returning.
PasswordCheck verifyAppPassword(std::string_view typed);
// The same check with the derivation on a background queue: the stored value is read now, and
// `done` gets the outcome on the main queue later, never inline (after the record upgrade of a
// correct legacy-form password). A stored value that changed meanwhile is checked in its place.
void verifyAppPasswordOffMainQueue(std::string typed, std::function<void(PasswordCheck)> done);
// At start-up: a legacy-form value becomes a record; an unreadable value or record is logged
// (never shown).
void upgradeLegacyPassword();

// The reset requested on a gate: the deadline now + 24 h stored and logged, and beside it this
// boot's id and the boot-time clock's reading 24 h on (os::Clock); `oneShot` (the requesting
// gate's own timer, on the main run loop in its default mode) armed to clear the password then.
// False, with nothing changed but a log line, when the deadline cannot be stored.
inline constexpr const char* kPasswordResetTimerLabel = "passwordReset";
bool requestPasswordReset(os::MainQueueTimer& oneShot);
// Whether a reset is pending: a date stands under the deadline key (anything else is no reset).
bool passwordResetPending();
// Whether a pending reset has come due: in the boot that asked (relaunches of the program
// included), once 24 hours of real time have passed, time asleep counted, whichever way the wall
// clock was set meanwhile; after a reboot, or without a record of the boot, once the wall clock
// reached the deadline.
bool passwordResetDue();
// At start-up and at each check of the deadline, logged when it changes anything: in the boot
// that asked, a stored date that strays more than a minute from the real deadline (the clock was
// set) is brought to it; otherwise a deadline more than 24 h ahead is brought back to now + 24 h.
// A value that is not a date is reported as no reset.
void reviewPasswordResetDeadline();
// Removes the deadline with its boot record, and the password.
void clearPassword();

}  // namespace app
