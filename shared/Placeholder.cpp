// Keeps the library non-empty until its first unit lands.
namespace sv::shared {
int placeholder() { return 0; }
} // namespace sv::shared
