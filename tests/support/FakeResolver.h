// The test's own resolver of names, in place of the system's, for a test whose browser engine
// resolves in the test's process (the engine's network runs there): every name asked of the
// system is noted and answered "no such name", so that no name ever leaves the machine; a
// numeric address is answered as the system would, without asking anyone. A test that links
// FakeResolver.cpp gets it, exported from its executable (see tests/framework/browser).
#pragma once

#include <QStringList>

namespace testsupport {

// The names asked since the last call, in order; the list starts again empty.
QStringList TakeResolvedNames();

}  // namespace testsupport
