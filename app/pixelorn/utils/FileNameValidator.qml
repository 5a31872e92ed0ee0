import QtQuick

// Accepts text, the empty text included, without a character that a file name cannot hold: what
// macOS refuses or makes trouble of (path separators, the colon, "?" and the angle brackets that
// would turn into markup), or everything Windows forbids.
RegularExpressionValidator {
    // IN
    required property bool isMac

    regularExpression: isMac ? /[^\\\/:<>?]*/ : /[^\\\/:*"<>|?]*/
}
