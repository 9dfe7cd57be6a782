#pragma once

// The ids of the string table entries the program looks up (resources/strings/strings_*.txt),
// each named once. The English text, or what it says, follows each id.

namespace nimbra {

// ---- captions ----
inline constexpr unsigned kMsgNoticeCaption = 161; // "Notice", the caption of every notice
inline constexpr unsigned kMsgErrorCaption = 192;  // "Error"

// ---- the main window ----
inline constexpr unsigned kMsgAlreadyRunning = 156;    // a second copy of the program started
inline constexpr unsigned kMsgAddFolderTitle = 215;    // "Add folder:", the folder dialog's title
inline constexpr unsigned kMsgOutputFolderTitle = 216; // "Select output folder:"
inline constexpr unsigned kMsgClosesAfterJobs = 300;   // close during a job: stop it and close?
inline constexpr unsigned kMsgHelpNotOpened = 380;     // no program opens the help; %1 its path
inline constexpr unsigned kMsgSavedSize = 400;         // "Saved: %1", the size of the PDF written

// ---- adding images ----
inline constexpr unsigned kMsgNoNewImage = 174;    // a folder gave no new image
inline constexpr unsigned kMsgHeapError = 177;     // a drop job could not be set up
inline constexpr unsigned kMsgAlreadyListed = 178; // the file is already in the list

// ---- image information ----
inline constexpr unsigned kMsgPixelsUnit = 154;    // "(pixels)"
inline constexpr unsigned kMsgUnidentified = 155;  // a value outside the tables
inline constexpr unsigned kMsgTypeWithPages = 430; // "%1 (%2 pages)"

// ---- a conversion's checks and endings ----
inline constexpr unsigned kMsgNoImages = 111;        // the list is empty
inline constexpr unsigned kMsgEmptyPath = 160;       // the output folder field is empty
inline constexpr unsigned kMsgInvalidPath = 162;     // the output folder does not exist
inline constexpr unsigned kMsgEmptyFileName = 163;   // the output name field is empty
inline constexpr unsigned kMsgOverwriteBefore = 164; // 'File "', before the name ...
inline constexpr unsigned kMsgOverwriteAfter = 165;  // ... '" existed. Overwrite the file?'
inline constexpr unsigned kMsgFailed = 166;          // "Failed!"
inline constexpr unsigned kMsgSuccess = 167;         // "Success!"

// The first line of a failed conversion, by what went wrong.
inline constexpr unsigned kMsgCannotWrite = 168;  // "File can't be written!"
inline constexpr unsigned kMsgCannotClose = 169;  // "File can't be closed!"
inline constexpr unsigned kMsgCannotOpen = 170;   // "File can't be open!"
inline constexpr unsigned kMsgBadParameter = 171; // "Parameter error!"
inline constexpr unsigned kMsgNoMemory = 172;     // "Not enough memory!"
inline constexpr unsigned kMsgOtherError = 173;   // "Other error!"
// What a failed conversion says beyond its first line.
inline constexpr unsigned kMsgImageOfList = 325;      // "Image %1 of %2: %3"
inline constexpr unsigned kMsgImageUnreadable = 326;  // the file cannot be read
inline constexpr unsigned kMsgImageGone = 327;        // the file no longer exists
inline constexpr unsigned kMsgImageDamaged = 328;     // the image data is damaged
inline constexpr unsigned kMsgImageUnsupported = 329; // a kind of image that cannot be converted
inline constexpr unsigned kMsgImageTooLarge = 330;    // too large to convert
inline constexpr unsigned kMsgErrorDetails = 331;     // "Details: %1"

// ---- page options out of range ----
inline constexpr unsigned kMsgOutOfRange = 470;    // "%1 must be a number from %2 to %3."
inline constexpr unsigned kMsgMarginsAcross = 471; // the side margins leave no room; %1 points
inline constexpr unsigned kMsgMarginsDown = 472;   // the top and bottom margins likewise
// The names of the options, for kMsgOutOfRange.
inline constexpr unsigned kMsgPageWidthName = 473;
inline constexpr unsigned kMsgPageHeightName = 474;
inline constexpr unsigned kMsgMarginLeftName = 475;
inline constexpr unsigned kMsgMarginTopName = 476;
inline constexpr unsigned kMsgMarginRightName = 477;
inline constexpr unsigned kMsgMarginBottomName = 478;
inline constexpr unsigned kMsgScaleName = 479;
inline constexpr unsigned kMsgOpacityName = 480;

// ---- the page settings and password dialogs ----
inline constexpr unsigned kMsgSaved = 110;            // "Save successfully!"
inline constexpr unsigned kMsgOpacityRange = 112;     // 0 to 100
inline constexpr unsigned kMsgScaleRange = 113;       // 1 to 500
inline constexpr unsigned kMsgNotANumber = 114;       // "Invalid numeric value."
inline constexpr unsigned kMsgSizeRange = 115;        // 1 to 10000
inline constexpr unsigned kMsgSizeEmpty = 180;        // width or height empty
inline constexpr unsigned kMsgScaleEmpty = 181;       // scale or opacity empty
inline constexpr unsigned kMsgMarginEmpty = 182;      // a margin empty
inline constexpr unsigned kMsgJpegQualityRange = 401; // 1 to 100
inline constexpr unsigned kMsgSamePasswords = 109;    // open and permission passwords equal
inline constexpr unsigned kMsgOwnerDiffer = 209;      // the permission passwords differ
inline constexpr unsigned kMsgOwnerEmpty = 210;       // the permission password is empty
inline constexpr unsigned kMsgUserDiffer = 211;       // the open passwords differ
inline constexpr unsigned kMsgUserEmpty = 212;        // the open password is empty

// ---- the about box ----
inline constexpr unsigned kMsgFirstAboutParagraph = 217;
inline constexpr unsigned kMsgLastAboutParagraph = 223;

// ---- the page preview ----
inline constexpr unsigned kMsgPreviewName = 481;
inline constexpr unsigned kMsgPageDescription = 482; // "Page %1 of %2, %3 %4, image %5 × %6 ..."
inline constexpr unsigned kMsgPortrait = 483;
inline constexpr unsigned kMsgLandscape = 484;
inline constexpr unsigned kMsgSizeInPoints = 485; // "%1 × %2 pt"
inline constexpr unsigned kMsgEmptyPage = 486;    // "No images: an empty %1 %2 page"
inline constexpr unsigned kMsgLoading = 487;      // "Page %1 of %2: loading %3"
inline constexpr unsigned kMsgPageError = 488;    // "Page %1 of %2: %3"
inline constexpr unsigned kMsgPreviewCannotOpen = 489;
inline constexpr unsigned kMsgPreviewUnsupported = 490;
inline constexpr unsigned kMsgPreviewCorrupt = 491;
inline constexpr unsigned kMsgPreviewTooLarge = 492;
inline constexpr unsigned kMsgPreviewOutOfMemory = 493;
inline constexpr unsigned kMsgBadSettings = 494; // "The page settings cannot be used: %1"
inline constexpr unsigned kMsgSquare = 495;      // "square"

} // namespace nimbra
