// Keeps the library non-empty until its first unit lands.
namespace sv::engine {
int placeholder() { return 0; }
} // namespace sv::engine
