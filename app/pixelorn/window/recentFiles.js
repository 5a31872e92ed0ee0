.pragma library

const maxRecentFiles = 10

// The recent-files list after `opened` were opened: those first, in their order, then the earlier
// entries that are not among them, at most ten in all.
function withOpened(recent, opened) {
    const fresh = Array.from(opened).map(String)
    const earlier = Array.from(recent || []).filter(path => fresh.indexOf(path) < 0)
    return fresh.concat(earlier).slice(0, maxRecentFiles)
}
