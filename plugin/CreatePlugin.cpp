#include <mutex>

#include "IPlugCreate.h"
#include "VellacornQuillon.h"

iplug::IPlugProcessor* CreatePlugin(const iplug::InstanceInfo& info)
{
  // Made on first use (thread-safe static initialisation), destroyed at exit: two instances of one process
  // are never constructed at the same time. The new-expression frees the memory when the constructor throws,
  // and the guard releases the lock as the exception leaves.
  static std::mutex creationLock;
  std::lock_guard<std::mutex> lock(creationLock);
  return new VellacornQuillon(info);
}
