#include "FakeResolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <QMutex>
#include <QMutexLocker>
#include <utility>

namespace {

QMutex lock;
QStringList asked;

using Resolve = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

}  // namespace

namespace testsupport {

QStringList TakeResolvedNames() {
    QMutexLocker locked(&lock);
    return std::exchange(asked, {});
}

}  // namespace testsupport

// Found before the C library's by every library of the process, the engine's included, since
// the executable exports it.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) noexcept {
    {
        QMutexLocker locked(&lock);
        asked.append(QString::fromUtf8(node ? node : ""));
    }
    // A numeric address only: the system's resolver then reads nothing but its argument.
    static const auto system = reinterpret_cast<Resolve>(dlsym(RTLD_NEXT, "getaddrinfo"));
    addrinfo numeric{};
    if (hints)
        numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    const int status = system ? system(node, service, &numeric, result) : EAI_FAIL;
    return status == EAI_NONAME || status == EAI_FAIL ? EAI_NONAME : status;
}
