; The installer's own texts, in English and Arabic (the program's languages).

LangString FilesInUse ${LANG_ENGLISH} "Velquor's files are still in use. Close Velquor and run the installer again; the installed version was left as it was."
LangString FilesInUse ${LANG_ARABIC} "ملفات فلكور لا تزال قيد الاستخدام. أغلق فلكور وشغّل المثبّت مرة أخرى؛ بقيت النسخة المثبّتة كما كانت."
LangString WriteFailed ${LANG_ENGLISH} "Velquor could not be written to its folder; the installed version was left as it was."
LangString WriteFailed ${LANG_ARABIC} "تعذّرت كتابة فلكور في مجلده؛ بقيت النسخة المثبّتة كما كانت."
LangString RestoreFailed ${LANG_ENGLISH} "The new version of Velquor did not start, and the previous version could not be put back. Restart the computer and start Velquor; if it does not open, install Velquor again."
LangString RestoreFailed ${LANG_ARABIC} "لم يبدأ الإصدار الجديد من فلكور، وتعذّرت إعادة الإصدار السابق. أعد تشغيل الحاسوب ثم شغّل فلكور؛ وإن لم يفتح فثبّته من جديد."
LangString ProgramDescription ${LANG_ENGLISH} "The Velquor program, its Start-menu shortcut and its uninstall entry."
LangString ProgramDescription ${LANG_ARABIC} "برنامج فلكور واختصاره في قائمة ابدأ وبيانات إزالته."
LangString UserDataSection ${LANG_ENGLISH} "Your data"
LangString UserDataSection ${LANG_ARABIC} "بياناتك"
LangString UserDataDescription ${LANG_ENGLISH} "Also remove your sign-in, settings and cached pages. Keep them to use them again after reinstalling."
LangString UserDataDescription ${LANG_ARABIC} "احذف أيضًا بيانات تسجيل الدخول والإعدادات والصفحات المخزّنة. أبقِها لتستخدمها مجددًا بعد إعادة التثبيت."
