// A process-wide object that is built on first use and never destroyed, held in the
// library's own image rather than on the heap.
#ifndef DVKELVANESVCINT_PLATFORM_NO_DESTRUCTOR_H
#define DVKELVANESVCINT_PLATFORM_NO_DESTRUCTOR_H

#include <new>
#include <utility>

namespace DRVL_SDS {

// Holds a T whose destructor never runs, for function-local statics that exchanges on other
// threads may still use while the process exits and static destructors run. Its storage is
// part of the object, so a static NoDestructor leaves nothing on the heap when the library
// is unloaded. T must own no heap memory (or release it by other means at unload).
template <typename T>
class NoDestructor {
 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    new (&storage_) T(std::forward<Args>(args)...);
  }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  T* get() { return std::launder(reinterpret_cast<T*>(&storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_PLATFORM_NO_DESTRUCTOR_H
