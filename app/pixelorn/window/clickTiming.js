.pragma library

// Title bars time their own double clicks: a click counts as the second of a double click when
// the click before it on the same bar came less than 500 ms earlier. Times are milliseconds since
// the epoch (too large for a 32-bit integer); 0 means no click yet.
const doubleClickMs = 500

// Returns whether the click at `now` completes a double click after the click at `lastClick`.
function isDoubleClick(lastClick, now) {
    return lastClick !== 0 && now - lastClick < doubleClickMs
}
