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
