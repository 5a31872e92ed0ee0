import QtQuick
import QtQuick.Controls

// The interface's text label. `type` picks one of five text styles; each attribute it sets is a
// plain binding that a caller may override.
Label {
    id: _top

    enum Type { Base = 0, Control = 1, EnhancementHeader = 2, RightPanelHeader = 3, LoginText = 4 }

    // IN
    property int type: VLabel.Type.Base

    color: _state.style.color
    linkColor: baseTheme.color.primary20
    font.pointSize: baseTheme.pointSize(_state.style.pointSize)
    font.weight: _state.style.weight
    font.letterSpacing: _state.style.letterSpacing
    font.capitalization: _state.style.capitals ? Font.AllUppercase : Font.MixedCase
    wrapMode: _state.style.wraps ? Text.Wrap : Text.NoWrap
    horizontalAlignment: _state.style.centred ? Text.AlignHCenter : Text.AlignLeft

    QtObject {
        id: _state

        readonly property var style: {
            const c = baseTheme.color
            switch (_top.type) {
            case VLabel.Type.Control:
                return { color: c.base20, pointSize: 9, weight: 700, letterSpacing: 0.54, capitals: true }
            case VLabel.Type.EnhancementHeader:
                return { color: _top.enabled ? c.base10 : c.base20, pointSize: 13, weight: 400, letterSpacing: 0 }
            case VLabel.Type.RightPanelHeader:
                return { color: c.base20, pointSize: 11, weight: 700, letterSpacing: 0.66, capitals: true }
            case VLabel.Type.LoginText:
                return { color: c.base20, pointSize: 12, weight: 400, letterSpacing: 0, wraps: true, centred: true }
            default:
                return { color: _top.enabled ? c.base10 : c.base30, pointSize: 12, weight: 400, letterSpacing: 0 }
            }
        }
    }
}
