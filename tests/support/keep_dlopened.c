/* Test builds with LeakSanitizer only: shared objects are never unloaded, so
   the allocations Mesa's driver keeps until exit can still be attributed to a
   named library instead of showing up as unnamed leaks. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
