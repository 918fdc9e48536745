#pragma once
// Editing the job's detail setup (its field tables and tag sets).

class CTheDocument;

// ID_FIELDS: the job's detail setup in the program hooks' editor, applied on
// OK (a failure is reported). Nothing without a job.
void EditDetailFields(CTheDocument& doc);
