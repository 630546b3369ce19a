-- The layout table: for every window, the sizes of its controls, one value
-- column per supported screen width (640, 800 and 1024 pixels). The program
-- reads the 800-pixel column. Rows are read ordered by control name and
-- property, and each window applies them in that order.
CREATE TABLE [Table] (
    [Form Name]    VARCHAR(50),
    [Control Name] VARCHAR(50),
    [Property]     VARCHAR(50),
    [V640]  DOUBLE,
    [V800]  DOUBLE,
    [V1024] DOUBLE
);
BEGIN;
-- Program-wide control defaults (exactly eight rows).
INSERT INTO [Table] VALUES ('_StandardValue', 'CommandButton', 'FontBold', 0, 0, 0);
INSERT INTO [Table] VALUES ('_StandardValue', 'CommandButton', 'FontSize', 9.75, 9.75, 9.75);
INSERT INTO [Table] VALUES ('_StandardValue', 'CommandButton', 'Height', 350, 350, 350);
INSERT INTO [Table] VALUES ('_StandardValue', 'ControlBar', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('_StandardValue', 'ControlBar', 'FontSize', 9.75, 9.75, 9.75);
INSERT INTO [Table] VALUES ('_StandardValue', 'ExitButton', 'Height', 320, 320, 320);
INSERT INTO [Table] VALUES ('_StandardValue', 'ExitButton', 'Width', 315, 315, 315);
INSERT INTO [Table] VALUES ('_StandardValue', 'LabelControlBar', 'Height', 300, 300, 300);
COMMIT;
-- frmMsgBox: the widths of its four buttons, a second message label no box
-- uses, then the message's bold flag and point size.
BEGIN;
INSERT INTO [Table] VALUES ('frmMsgBox', 'cmdButton1', 'Width', 1095, 1200, 1200);
INSERT INTO [Table] VALUES ('frmMsgBox', 'cmdButton2', 'Width', 1095, 1200, 1200);
INSERT INTO [Table] VALUES ('frmMsgBox', 'cmdButton3', 'Width', 1095, 1200, 1200);
INSERT INTO [Table] VALUES ('frmMsgBox', 'cmdButton4', 'Width', 1095, 1200, 1200);
INSERT INTO [Table] VALUES ('frmMsgBox', 'lblAltMsg', 'FontBold', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmMsgBox', 'lblAltMsg', 'FontSize', 8.25, 8.25, 8.25);
INSERT INTO [Table] VALUES ('frmMsgBox', 'lblMsg', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmMsgBox', 'lblMsg', 'FontSize', 9.75, 9.75, 9.75);
COMMIT;

BEGIN;
-- frmSplash: window, logo, the three close-bar labels, the four notice
-- lines (shared font, height and left, then each one's top), the motto
-- (its font shared with the version lines), the version lines (shared
-- height, left and width, then each one's top). 37 values.
INSERT INTO [Table] VALUES ('frmSplash', 'frmSplash', 'Height', 3600, 4500, 5760);
INSERT INTO [Table] VALUES ('frmSplash', 'frmSplash', 'Width', 5760, 7200, 9216);
INSERT INTO [Table] VALUES ('frmSplash', 'imgLogo800', 'Height', 1536, 1920, 2458);
INSERT INTO [Table] VALUES ('frmSplash', 'imgLogo800', 'Left', 192, 240, 307);
INSERT INTO [Table] VALUES ('frmSplash', 'imgLogo800', 'Top', 192, 240, 307);
INSERT INTO [Table] VALUES ('frmSplash', 'imgLogo800', 'Width', 1536, 1920, 2458);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(0)', 'Height', 45, 45, 45);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(0)', 'Left', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(0)', 'Top', 3228, 4035, 5165);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(0)', 'Width', 5760, 7200, 9216);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(1)', 'Height', 336, 420, 538);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(1)', 'Left', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(1)', 'Top', 3264, 4080, 5222);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(1)', 'Width', 5760, 7200, 9216);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(2)', 'Height', 240, 300, 384);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(2)', 'Left', 2160, 2700, 3456);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(2)', 'Top', 3312, 4140, 5299);
INSERT INTO [Table] VALUES ('frmSplash', 'lblBar(2)', 'Width', 1440, 1800, 2304);
INSERT INTO [Table] VALUES ('frmSplash', 'lblDisplay', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmSplash', 'lblDisplay', 'FontSize', 6.75, 8.25, 9.75);
INSERT INTO [Table] VALUES ('frmSplash', 'lblDisplay', 'Height', 192, 240, 307);
INSERT INTO [Table] VALUES ('frmSplash', 'lblDisplay', 'Left', 192, 240, 307);
INSERT INTO [Table] VALUES ('frmSplash', 'lblDisplay(0)', 'Top', 2208, 2760, 3533);
INSERT INTO [Table] VALUES ('frmSplash', 'lblDisplay(1)', 'Top', 2424, 3030, 3878);
INSERT INTO [Table] VALUES ('frmSplash', 'lblDisplay(2)', 'Top', 2640, 3300, 4224);
INSERT INTO [Table] VALUES ('frmSplash', 'lblDisplay(3)', 'Top', 2856, 3570, 4570);
INSERT INTO [Table] VALUES ('frmSplash', 'lblMotto', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmSplash', 'lblMotto', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmSplash', 'lblMotto', 'Height', 1152, 1440, 1843);
INSERT INTO [Table] VALUES ('frmSplash', 'lblMotto', 'Left', 1920, 2400, 3072);
INSERT INTO [Table] VALUES ('frmSplash', 'lblMotto', 'Top', 288, 360, 461);
INSERT INTO [Table] VALUES ('frmSplash', 'lblMotto', 'Width', 3648, 4560, 5837);
INSERT INTO [Table] VALUES ('frmSplash', 'lblVersion', 'Height', 216, 270, 346);
INSERT INTO [Table] VALUES ('frmSplash', 'lblVersion', 'Left', 1920, 2400, 3072);
INSERT INTO [Table] VALUES ('frmSplash', 'lblVersion', 'Width', 3648, 4560, 5837);
INSERT INTO [Table] VALUES ('frmSplash', 'lblVersion(0)', 'Top', 1536, 1920, 2458);
INSERT INTO [Table] VALUES ('frmSplash', 'lblVersion(1)', 'Top', 1776, 2220, 2842);

-- frmAbout: window; font bold, font size, height, left, top and width of
-- each label; the end points of the two-tone rule. 42 values.
INSERT INTO [Table] VALUES ('frmAbout', 'frmAbout', 'Height', 3600, 4500, 5760);
INSERT INTO [Table] VALUES ('frmAbout', 'frmAbout', 'Width', 5040, 6300, 8064);
INSERT INTO [Table] VALUES ('frmAbout', 'lblCopyright', 'FontBold', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmAbout', 'lblCopyright', 'FontSize', 6.75, 8.25, 9.75);
INSERT INTO [Table] VALUES ('frmAbout', 'lblCopyright', 'Height', 336, 420, 538);
INSERT INTO [Table] VALUES ('frmAbout', 'lblCopyright', 'Left', 240, 300, 384);
INSERT INTO [Table] VALUES ('frmAbout', 'lblCopyright', 'Top', 3192, 3990, 5107);
INSERT INTO [Table] VALUES ('frmAbout', 'lblCopyright', 'Width', 4560, 5700, 7296);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDescription', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDescription', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDescription', 'Height', 624, 780, 998);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDescription', 'Left', 240, 300, 384);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDescription', 'Top', 1344, 1680, 2150);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDescription', 'Width', 4560, 5700, 7296);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDisclaimer', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDisclaimer', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDisclaimer', 'Height', 960, 1200, 1536);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDisclaimer', 'Left', 240, 300, 384);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDisclaimer', 'Top', 2184, 2730, 3494);
INSERT INTO [Table] VALUES ('frmAbout', 'lblDisclaimer', 'Width', 4560, 5700, 7296);
INSERT INTO [Table] VALUES ('frmAbout', 'lblResolution', 'FontBold', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmAbout', 'lblResolution', 'FontSize', 6.75, 8.25, 9.75);
INSERT INTO [Table] VALUES ('frmAbout', 'lblResolution', 'Height', 192, 240, 307);
INSERT INTO [Table] VALUES ('frmAbout', 'lblResolution', 'Left', 120, 150, 192);
INSERT INTO [Table] VALUES ('frmAbout', 'lblResolution', 'Top', 1056, 1320, 1690);
INSERT INTO [Table] VALUES ('frmAbout', 'lblResolution', 'Width', 4800, 6000, 7680);
INSERT INTO [Table] VALUES ('frmAbout', 'lblTitle', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmAbout', 'lblTitle', 'FontSize', 14.25, 18, 24);
INSERT INTO [Table] VALUES ('frmAbout', 'lblTitle', 'Height', 432, 540, 691);
INSERT INTO [Table] VALUES ('frmAbout', 'lblTitle', 'Left', 120, 150, 192);
INSERT INTO [Table] VALUES ('frmAbout', 'lblTitle', 'Top', 360, 450, 576);
INSERT INTO [Table] VALUES ('frmAbout', 'lblTitle', 'Width', 4800, 6000, 7680);
INSERT INTO [Table] VALUES ('frmAbout', 'lblVersion', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmAbout', 'lblVersion', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmAbout', 'lblVersion', 'Height', 216, 270, 346);
INSERT INTO [Table] VALUES ('frmAbout', 'lblVersion', 'Left', 120, 150, 192);
INSERT INTO [Table] VALUES ('frmAbout', 'lblVersion', 'Top', 816, 1020, 1306);
INSERT INTO [Table] VALUES ('frmAbout', 'lblVersion', 'Width', 4800, 6000, 7680);
INSERT INTO [Table] VALUES ('frmAbout', 'Line1', 'X1', 240, 300, 384);
INSERT INTO [Table] VALUES ('frmAbout', 'Line1', 'X2', 4800, 6000, 7680);
INSERT INTO [Table] VALUES ('frmAbout', 'Line1', 'Y1', 2064, 2580, 3302);
INSERT INTO [Table] VALUES ('frmAbout', 'Line1', 'Y2', 2064, 2580, 3302);

-- frmCurrent and frmHistorical: the grid's font bold, heading-font bold,
-- font size and heading-font size; font bold, font size and height of
-- lblMessage and of lblSearchResultsMsg. 10 values each.
INSERT INTO [Table] VALUES ('frmCurrent', 'dbgCurrent', 'FontBold', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmCurrent', 'dbgCurrent', 'FontBoldHeading', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmCurrent', 'dbgCurrent', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmCurrent', 'dbgCurrent', 'FontSizeHeading', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmCurrent', 'lblMessage', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmCurrent', 'lblMessage', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmCurrent', 'lblMessage', 'Height', 240, 300, 384);
INSERT INTO [Table] VALUES ('frmCurrent', 'lblSearchResultsMsg', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmCurrent', 'lblSearchResultsMsg', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmCurrent', 'lblSearchResultsMsg', 'Height', 240, 300, 384);
INSERT INTO [Table] VALUES ('frmHistorical', 'dbgHistorical', 'FontBold', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmHistorical', 'dbgHistorical', 'FontBoldHeading', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmHistorical', 'dbgHistorical', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmHistorical', 'dbgHistorical', 'FontSizeHeading', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmHistorical', 'lblMessage', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmHistorical', 'lblMessage', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmHistorical', 'lblMessage', 'Height', 240, 300, 384);
INSERT INTO [Table] VALUES ('frmHistorical', 'lblSearchResultsMsg', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmHistorical', 'lblSearchResultsMsg', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmHistorical', 'lblSearchResultsMsg', 'Height', 240, 300, 384);

-- frmAddressbook: the market list's font size; the contacts grid's font
-- bold, heading-font bold, font size and heading-font size; the address
-- block's font size. 6 values.
INSERT INTO [Table] VALUES ('frmAddressbook', 'dbcMarkets', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmAddressbook', 'dbgContacts', 'FontBold', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmAddressbook', 'dbgContacts', 'FontBoldHeading', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmAddressbook', 'dbgContacts', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmAddressbook', 'dbgContacts', 'FontSizeHeading', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmAddressbook', 'lblMktDisplay', 'FontSize', 8.25, 9.75, 12);

-- frmMarkets and frmResources: the grid's font bold, heading-font bold, font
-- size and heading-font size; font bold, font size and height of
-- lblSearchResultsMsg. 7 values each.
INSERT INTO [Table] VALUES ('frmMarkets', 'dbgMarkets', 'FontBold', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmMarkets', 'dbgMarkets', 'FontBoldHeading', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmMarkets', 'dbgMarkets', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmMarkets', 'dbgMarkets', 'FontSizeHeading', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmMarkets', 'lblSearchResultsMsg', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmMarkets', 'lblSearchResultsMsg', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmMarkets', 'lblSearchResultsMsg', 'Height', 240, 300, 384);
INSERT INTO [Table] VALUES ('frmResources', 'dbgResources', 'FontBold', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmResources', 'dbgResources', 'FontBoldHeading', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmResources', 'dbgResources', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmResources', 'dbgResources', 'FontSizeHeading', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmResources', 'lblSearchResultsMsg', 'FontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmResources', 'lblSearchResultsMsg', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmResources', 'lblSearchResultsMsg', 'Height', 240, 300, 384);
COMMIT;

BEGIN;
-- frmFind: the column boxes' font size; the window's height and width; the
-- search box's font size. 4 values.
INSERT INTO [Table] VALUES ('frmFind', 'chkFieldName', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmFind', 'frmFind', 'Height', 4080, 5100, 6528);
INSERT INTO [Table] VALUES ('frmFind', 'frmFind', 'Width', 4560, 5700, 7296);
INSERT INTO [Table] VALUES ('frmFind', 'txtInput', 'FontSize', 8.25, 9.75, 12);
COMMIT;

BEGIN;
-- frmAssociations: the Create buttons' width; the comments button's height
-- and width; each grid's cell bold flag and size and heading bold flag and
-- size (market grid, then resource grid); the read-only note's font size.
-- 12 values.
INSERT INTO [Table] VALUES ('frmAssociations', 'cmdButton', 'Width', 2700, 3000, 3600);
INSERT INTO [Table] VALUES ('frmAssociations', 'cmdUpdateComments', 'Height', 600, 660, 780);
INSERT INTO [Table] VALUES ('frmAssociations', 'cmdUpdateComments', 'Width', 1100, 1200, 1440);
INSERT INTO [Table] VALUES ('frmAssociations', 'dbgMktAssoc', 'FontBold', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmAssociations', 'dbgMktAssoc', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmAssociations', 'dbgMktAssoc', 'HeadFontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmAssociations', 'dbgMktAssoc', 'HeadFontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmAssociations', 'dbgResAssoc', 'FontBold', 0, 0, 0);
INSERT INTO [Table] VALUES ('frmAssociations', 'dbgResAssoc', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmAssociations', 'dbgResAssoc', 'HeadFontBold', 1, 1, 1);
INSERT INTO [Table] VALUES ('frmAssociations', 'dbgResAssoc', 'HeadFontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmAssociations', 'lblEditMsg', 'FontSize', 8.25, 9.75, 12);
COMMIT;

BEGIN;
-- The association tool windows: each window's height and width, then the
-- font size of its detail labels (by control name). frmCreateMktAssoc and
-- frmViewMktAssoc 4 values, frmCreateResAssoc and frmViewResAssoc 3 values.
INSERT INTO [Table] VALUES ('frmCreateMktAssoc', 'frmCreateMktAssoc', 'Height', 4800, 6000, 7680);
INSERT INTO [Table] VALUES ('frmCreateMktAssoc', 'frmCreateMktAssoc', 'Width', 6720, 8400, 10752);
INSERT INTO [Table] VALUES ('frmCreateMktAssoc', 'lblContactDisplay', 'FontSize', 8.25, 9, 11.25);
INSERT INTO [Table] VALUES ('frmCreateMktAssoc', 'lblMktDisplay', 'FontSize', 8.25, 9, 11.25);
INSERT INTO [Table] VALUES ('frmCreateResAssoc', 'frmCreateResAssoc', 'Height', 3600, 4500, 5760);
INSERT INTO [Table] VALUES ('frmCreateResAssoc', 'frmCreateResAssoc', 'Width', 4800, 6000, 7680);
INSERT INTO [Table] VALUES ('frmCreateResAssoc', 'lblResDisplay', 'FontSize', 8.25, 9.75, 12);
INSERT INTO [Table] VALUES ('frmViewMktAssoc', 'frmViewMktAssoc', 'Height', 4320, 5400, 6912);
INSERT INTO [Table] VALUES ('frmViewMktAssoc', 'frmViewMktAssoc', 'Width', 6720, 8400, 10752);
INSERT INTO [Table] VALUES ('frmViewMktAssoc', 'lblContactDisplay', 'FontSize', 8.25, 9, 11.25);
INSERT INTO [Table] VALUES ('frmViewMktAssoc', 'lblMktDisplay', 'FontSize', 8.25, 9, 11.25);
INSERT INTO [Table] VALUES ('frmViewResAssoc', 'frmViewResAssoc', 'Height', 3840, 4800, 6144);
INSERT INTO [Table] VALUES ('frmViewResAssoc', 'frmViewResAssoc', 'Width', 4800, 6000, 7680);
INSERT INTO [Table] VALUES ('frmViewResAssoc', 'lblResDisplay', 'FontSize', 8.25, 9.75, 12);
COMMIT;

BEGIN;
-- frmDefaults: the window's height and width (its contents may ask for
-- more; the window is then as large as they need). 2 values.
INSERT INTO [Table] VALUES ('frmDefaults', 'frmDefaults', 'Height', 5760, 7200, 9216);
INSERT INTO [Table] VALUES ('frmDefaults', 'frmDefaults', 'Width', 7680, 9600, 12288);
COMMIT;

BEGIN;
-- frmLabels: the window's height and width (its contents may ask for
-- more; the window is then as large as they need). 2 values.
INSERT INTO [Table] VALUES ('frmLabels', 'frmLabels', 'Height', 5760, 7200, 9216);
INSERT INTO [Table] VALUES ('frmLabels', 'frmLabels', 'Width', 7680, 9600, 12288);
COMMIT;

BEGIN;
-- frmSupport: the window's height and width (never smaller than its
-- contents, which hold the status frame's taller height). 2 values.
INSERT INTO [Table] VALUES ('frmSupport', 'frmSupport', 'Height', 6912, 8640, 11059);
INSERT INTO [Table] VALUES ('frmSupport', 'frmSupport', 'Width', 7680, 9600, 12288);
-- frmLinks: the window's height and width. 2 values.
INSERT INTO [Table] VALUES ('frmLinks', 'frmLinks', 'Height', 2880, 3600, 4608);
INSERT INTO [Table] VALUES ('frmLinks', 'frmLinks', 'Width', 4800, 6000, 7680);
COMMIT;

BEGIN;
-- The maintenance windows: each window's height and width (its contents
-- may ask for more). 2 values each.
INSERT INTO [Table] VALUES ('frmCompactRepair', 'frmCompactRepair', 'Height', 4800, 6000, 7680);
INSERT INTO [Table] VALUES ('frmCompactRepair', 'frmCompactRepair', 'Width', 7200, 9000, 11520);
INSERT INTO [Table] VALUES ('frmDatabaseStats', 'frmDatabaseStats', 'Height', 4320, 5400, 6912);
INSERT INTO [Table] VALUES ('frmDatabaseStats', 'frmDatabaseStats', 'Width', 7680, 9600, 12288);
INSERT INTO [Table] VALUES ('frmBackup', 'frmBackup', 'Height', 4800, 6000, 7680);
INSERT INTO [Table] VALUES ('frmBackup', 'frmBackup', 'Width', 5760, 7200, 9216);
INSERT INTO [Table] VALUES ('frmRestore', 'frmRestore', 'Height', 4800, 6000, 7680);
INSERT INTO [Table] VALUES ('frmRestore', 'frmRestore', 'Width', 5760, 7200, 9216);

-- frmReminders and frmNotepad: each window's height and width (the
-- reminders window grows when its contents need more). 2 values each.
INSERT INTO [Table] VALUES ('frmNotepad', 'frmNotepad', 'Height', 5760, 7200, 9216);
INSERT INTO [Table] VALUES ('frmNotepad', 'frmNotepad', 'Width', 8640, 10800, 13824);
INSERT INTO [Table] VALUES ('frmReminders', 'frmReminders', 'Height', 4320, 5400, 6912);
INSERT INTO [Table] VALUES ('frmReminders', 'frmReminders', 'Width', 6720, 8400, 10752);
COMMIT;
