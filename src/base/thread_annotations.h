#pragma once
// Which lock guards what, said in attributes that clang's -Wthread-safety checks (the
// thread-safety build of scripts/test); other compilers read them as nothing.
#if defined(__clang__)
#define VELQUOR_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VELQUOR_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define CAPABILITY(name) VELQUOR_THREAD_ANNOTATION(capability(name))
// An object that holds a lock from its construction to its destruction.
#define SCOPED_CAPABILITY VELQUOR_THREAD_ANNOTATION(scoped_lockable)
// A member read or written only with the lock held.
#define GUARDED_BY(lock) VELQUOR_THREAD_ANNOTATION(guarded_by(lock))
// A pointer whose target is read or written only with the lock held.
#define PT_GUARDED_BY(lock) VELQUOR_THREAD_ANNOTATION(pt_guarded_by(lock))
// REQUIRES: the caller holds the lock.
#define REQUIRES(...) VELQUOR_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The caller must not hold the lock (the function takes it).
#define EXCLUDES(...) VELQUOR_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) VELQUOR_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VELQUOR_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) VELQUOR_THREAD_ANNOTATION(lock_returned(x))
// For the rare function whose locking the analysis cannot follow; say why beside it.
#define NO_THREAD_SAFETY_ANALYSIS VELQUOR_THREAD_ANNOTATION(no_thread_safety_analysis)
