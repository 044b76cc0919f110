#pragma once
// The process's open-file limit, which decides how many routers can be in flight at once.

// Raises the soft limit to the hard one, as far as the system lets it; the soft limit now.
long long RaiseOpenFileLimit();
// The descriptors the process holds now, inherited ones included.
int CountOpenDescriptors();
