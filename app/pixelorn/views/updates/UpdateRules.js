.pragma library

// How many compatible updates make the automatic check show the update dialog.
const automaticDialogMinimum = 6

// The entries of `updateVersions` that count as available updates, in the checker's order.
function available(updateVersions) {
    return Array.from(updateVersions || []).filter(entry => entry && entry.is_compatible === true)
}

// Whether an answer of the checker shows the update dialog: always after a manual check; after the
// automatic one only with enough compatible updates and once the snooze moment has passed.
function showsDialog(manual, updateVersions, now, snoozeUntil) {
    if (manual)
        return true
    return available(updateVersions).length >= automaticDialogMinimum && now > snoozeUntil
}

// The moment until which the automatic dialog stays hidden: `days` after the start of `now`'s day.
function snoozeMoment(days, now) {
    const moment = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 0, 0, 0, 0)
    moment.setDate(moment.getDate() + days)
    return moment
}

// The title-bar indicator's label for `count` available updates.
function indicatorText(count) {
    if (count === 1)
        return qsTr("Update Available")
    if (count > 9)
        return qsTr("9+ Updates Available")
    return count + qsTr(" Updates Available")
}

// The feed's release highlights as rich text that loads nothing by itself: images and the style
// and background attributes that could name an address are left out; links stay, for the click
// to open them through the web-link rule.
function highlightsText(html) {
    return String(html || "").replace(/<img\b[^>]*>/gi, "")
        .replace(/\s(style|background)\s*=\s*("[^"]*"|'[^']*'|[^\s>]*)/gi, "")
}
