#pragma once
// A real, small tmpfs mounted over a folder for a test's life: the full disk that a user meets,
// not an imitation. Mounting needs root (as in CI); a test that cannot mount fails with the
// reason (mounted() and error()).
//
// Promises:
//  - The folder's files and subfolders (made when missing) are copied onto the new file system
//    first, with their modes, so the program finds what it had.
//  - fill() takes every free byte with a filler file, until a write says ENOSPC; a file that is
//    there keeps the unused end of its last page, as on any file system. makeRoom() frees the
//    filler again.
//  - The destructor unmounts (lazily: nothing the test left open keeps it); what was written on
//    the tmpfs is gone then and the folder shows its old content.
#include <cstddef>
#include <string>

namespace support {

class SmallDisk {
 public:
  explicit SmallDisk(std::string folder, size_t bytes = 512 * 1024);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::string& folder() const { return folder_; }
  // True once a write found no room left.
  bool fill();
  void makeRoom();

 private:
  std::string folder_;
  std::string filler_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace support
