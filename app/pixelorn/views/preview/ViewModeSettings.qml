import Qt.labs.settings

// The view mode the preview opens with: 0 single, 1 split, 2 side by side.
Settings {
    property int lastViewMode: 2
}
