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
