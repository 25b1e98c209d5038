/*
 * Builds one instance of each translated form and frame and returns them in a list that owns them,
 * each entry marked as a form or as a frame. The windows are only constructed here, not shown, and
 * no parent is passed to them, so the list alone decides how long they live. Most need no
 * arguments; the curve pickers need curve arrays and the slot popup, so the popup is built ahead
 * of them.
 */
#include "core/analysis/curvearray.h"
#include "ui/analysis/anacursorsetwin.h"
#include "ui/analysis/anacursorwin.h"
#include "ui/analysis/anacurvecohselwin.h"
#include "ui/analysis/anacurvecompselwin.h"
#include "ui/analysis/anacurvediffselwin.h"
#include "ui/analysis/anacurveselwin.h"
#include "ui/analysis/anacurvecompwin.h"
#include "ui/analysis/anacurveprocwin.h"
#include "ui/analysis/analysispanel.h"
#include "ui/analysis/curveinfowin.h"
#include "ui/analysis/measselwin.h"
#include "ui/chart/freqrangewin.h"
#include "ui/common/languagetemplate.h"
#include "ui/dialogs/aboutwin.h"
#include "ui/dialogs/configsettingswin.h"
#include "ui/dialogs/filewin.h"
#include "ui/dialogs/logopanel.h"
#include "ui/dialogs/optionwin.h"
#include "ui/dialogs/splashwin.h"
#include "ui/dialogs/stringlisteditorwin.h"
#include "ui/dialogs/templateselectwin.h"
#include "ui/dialogs/terminalnamewin.h"
#include "ui/main/mainwinform.h"
#include "ui/measurement/meashispanel.h"
#include "ui/measurement/measpromptwin.h"
#include "ui/measurement/measurementpanel.h"
#include "ui/report/reportwin.h"

// Every translated form and frame adds one entry.
std::vector<TTranslatedWindow> CreateTranslatedWindows() {
    // The pickers keep references to the curves and to the slot popup they are built with; they
    // touch neither when they go.
    static const TCurveArray noCurves;
    // Static because the returned windows outlive this call and go on referring to it. The
    // difference and coherence pickers are given this array, which is not const, while the slot
    // popup and the comparison picker get the const one.
    static TCurveArray noEditableCurves;
    std::vector<TTranslatedWindow> windows;
    windows.push_back({std::make_unique<TMainWinForm>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TFreqRangeWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TOptionWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TConfigSettingsWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TTemplateSelectWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TTerminalNameWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TFileWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TMeasurementPanel>(), TWindowKind::Frame});
    // This frame registers with the message bus in its constructor and unregisters in its
    // destructor, so it receives messages for as long as the list holds it.
    windows.push_back({std::make_unique<TMeasHisPanel>(), TWindowKind::Frame});
    windows.push_back({std::make_unique<TAnalysisPanel>(), TWindowKind::Frame});
    windows.push_back({std::make_unique<TMeasSelWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TCurveInfoWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TAnaCurveCompWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TMeasPromptWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TReportWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TAnaCursorWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TAnaCurveProcWin>(), TWindowKind::Form});
    auto slotWindow = std::make_unique<TAnaCurveSelWin>(noCurves);
    // The reference is taken before the move leaves slotWindow null. It stays valid afterwards,
    // since moving a unique_ptr, or growing the vector, moves the pointer and not the window it
    // owns.
    TAnaCurveSelWin& slotPopup = *slotWindow;
    windows.push_back({std::move(slotWindow), TWindowKind::Form});
    windows.push_back({std::make_unique<TAnaCursorSetWin>(slotPopup), TWindowKind::Form});
    windows.push_back({std::make_unique<TAnaCurveDiffSelWin>(noEditableCurves, slotPopup), TWindowKind::Form});
    windows.push_back({std::make_unique<TAnaCurveCohSelWin>(noEditableCurves, slotPopup), TWindowKind::Form});
    windows.push_back({std::make_unique<TAnaCurveCompSelWin>(noCurves, slotPopup), TWindowKind::Form});
    windows.push_back({std::make_unique<TAboutWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TLogoPanel>(), TWindowKind::Frame});
    windows.push_back({std::make_unique<TSplashWin>(), TWindowKind::Form});
    windows.push_back({std::make_unique<TStringListEditorWin>(), TWindowKind::Form});
    return windows;
}
