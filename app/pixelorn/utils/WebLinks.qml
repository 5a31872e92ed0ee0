pragma Singleton
import QtQuick

// The maker's web addresses and the one way the interface opens a link in the system's browser.
// Only http and https links are opened: links from outside (an update feed's release notes and
// highlights) could otherwise name a local file or another program's scheme.
QtObject {
    // OUT
    readonly property string siteUrl: "https://www.varnellabs.com"
    readonly property string communityUrl: "https://community.varnellabs.com"
    readonly property string supportUrl: siteUrl + "/support#contact-us"
    readonly property string roadmapUrl: communityUrl + "/lumvex-roadmap"
    readonly property string releaseNotesUrl: communityUrl + "/c/lumvex/lumvex-releases/85"
    readonly property string feedbackUrl: forumTopicUrl("lumvex/lumvex-general")
    readonly property string issueUrl: forumTopicUrl("lumvex/lumvex-bugs&tags=new-issue")

    // IN: what hands a link to the system; tests put a recorder here.
    property var opener: url => Qt.openUrlExternally(url)

    function isWebLink(url) {
        return /^https?:\/\/[^\s]+$/i.test(String(url).trim())
    }

    // Opens `url` when it is a web link; true when it was handed on.
    function open(url) {
        if (!isWebLink(url)) {
            console.warn("Refusing to open a link that is not http or https:", url)
            return false
        }
        opener(String(url).trim())
        return true
    }

    // A new topic in the forum's `category`, reached through the site's account page.
    function forumTopicUrl(category) {
        return siteUrl + "/my-account?redirect_to=" + encodeURIComponent("/community/new-topic?category=" + category)
    }
}
