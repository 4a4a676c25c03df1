#pragma once
// Unix-domain stream sockets on a path.
#include <string>

namespace linuxhost {

// True when `path` is a socket that takes a connection now; a socket file left by a server that is
// gone does not.
bool unixSocketAnswers(const std::string& path);

}  // namespace linuxhost
