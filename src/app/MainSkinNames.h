#pragma once

#include <QLatin1String>

// The main window's skin: its layout file and the names of the controls the program finds in
// it, each written once. A constant is named after its control, so that a search for a skin
// name (case aside) finds its constant and every use of it.
namespace nimbra::app::skin {

inline constexpr QLatin1String kMainLayout{"Nimbramain.xml"};

// The title bar.
inline constexpr QLatin1String kCloseBtn{"closebtn"};
inline constexpr QLatin1String kMinBtn{"minbtn"};
inline constexpr QLatin1String kMenuBtn{"menubtn"};

// The image list, its column headings and the buttons beside it.
inline constexpr QLatin1String kFileList{"filelist"};
inline constexpr QLatin1String kHbtnFilename{"hbtnFilename"};
inline constexpr QLatin1String kHbtnFilePath{"hbtnFilePath"};
inline constexpr QLatin1String kHbtnWidth{"hbtnwidth"};
inline constexpr QLatin1String kHbtnHeight{"hbtnheight"};
inline constexpr QLatin1String kHbtnType{"hbtntype"};
inline constexpr QLatin1String kBtnAddFile{"btnAddFile"};
inline constexpr QLatin1String kBtnAddFolder{"btnAddFolder"};
inline constexpr QLatin1String kBtnRemoveSel{"btnRemoveSel"};
inline constexpr QLatin1String kBtnRemoveAll{"btnRemoveAll"};
inline constexpr QLatin1String kBtnUp{"btnUp"};
inline constexpr QLatin1String kBtnDown{"btnDown"};
inline constexpr QLatin1String kPagePreview{"pagepreview"};

// The output and the conversion.
inline constexpr QLatin1String kComboOutput{"ComboOutput"};
inline constexpr QLatin1String kEditPath{"EditPath"};
inline constexpr QLatin1String kBtnPathBrowse{"btnpathbrowse"};
inline constexpr QLatin1String kOutFileName{"outfilename"};
inline constexpr QLatin1String kBtnImageSet{"BtnImageSet"};
inline constexpr QLatin1String kSetPassWord{"SetPassWord"};
inline constexpr QLatin1String kBtnStart{"btnStart"};
inline constexpr QLatin1String kBtnCancel{"btnCancel"};
inline constexpr QLatin1String kProgress{"progress"};
inline constexpr QLatin1String kProgressText{"progresstext"};
inline constexpr QLatin1String kSavedSize{"savedsize"};

// Every control the window finds by name (a layout without one of them is refused; the page
// preview is not among them, as the list's companion "imagelittle" may be missing), and whether
// a running job switches it off. Those come first, in the order they are switched.
struct MainControl {
    QLatin1String name;
    bool offWhileJobsRun;
};
inline constexpr MainControl kMainControls[] = {
    {kBtnStart, true},      {kMenuBtn, true},       {kBtnAddFile, true},    {kBtnAddFolder, true},
    {kBtnRemoveSel, true},  {kBtnRemoveAll, true},  {kBtnDown, true},       {kBtnUp, true},
    {kBtnImageSet, true},   {kBtnPathBrowse, true}, {kComboOutput, true},   {kEditPath, true},
    {kOutFileName, true},   {kSetPassWord, true},   {kFileList, true},      {kCloseBtn, true},
    {kMinBtn, false},       {kHbtnFilename, false}, {kHbtnFilePath, false}, {kHbtnWidth, false},
    {kHbtnHeight, false},   {kHbtnType, false},     {kBtnCancel, false},    {kProgress, false},
    {kProgressText, false}, {kSavedSize, false},
};

} // namespace nimbra::app::skin
