# The commerce analysis of a run: an application folder with commerce
# settings (two campaigns, one known by the referrer of a visit's first hit
# and one by its entry page; three products with levels; a category), a log
# whose visits reach them, and the campaign and referrer tables of the run,
# by one pass and day by day. The mailing's visitor looks at shoes before
# midnight and checks a pair out after it: one visit, credited once, at the
# higher level.
# (Sourced by scripts/demo: $work is its scratch folder, step runs quorvane.)
ca="$work/commerce-app"
mkdir -p "$ca/qvm_log/datfiles/Vendalux"
ua='"Mozilla/5.0"'
cat > "$work/commerce.log" <<LOG
10.0.0.5 - - [08/Mar/2024:23:40:00 +0000] "GET /promo/start.asp?src=mail HTTP/1.0" 200 900 "-" $ua
10.0.0.5 - - [08/Mar/2024:23:50:00 +0000] "GET /shoes/red.html HTTP/1.0" 200 1200 "http://www.shop.example/promo/start.asp" $ua
10.0.0.6 - - [09/Mar/2024:00:05:00 +0000] "GET /index.html HTTP/1.0" 200 1000 "http://partner.example/" $ua
10.0.0.6 - - [09/Mar/2024:00:07:00 +0000] "GET /hats/cap.html HTTP/1.0" 200 800 "http://www.shop.example/index.html" $ua
10.0.0.6 - - [09/Mar/2024:00:09:00 +0000] "GET /cart/checkout.asp?item=cap2&size=M HTTP/1.0" 200 400 "http://www.shop.example/hats/cap.html" $ua
10.0.0.5 - - [09/Mar/2024:00:10:00 +0000] "GET /cart/checkout.asp?item=shoe7&size=9 HTTP/1.0" 200 400 "http://www.shop.example/shoes/red.html" $ua
10.0.0.7 - - [09/Mar/2024:10:00:00 +0000] "GET /socks/wool.html HTTP/1.0" 200 700 "-" $ua
10.0.0.8 - - [09/Mar/2024:11:00:00 +0000] "GET /about.html HTTP/1.0" 200 500 "-" $ua
LOG
printf '[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nIsServerCluster=0\r\nServerName=shop\r\nLogFilePath=%s\r\nHomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\nIncludeAdCampaigns=*\r\nIncludeProductCategories=*\r\nIncludeProducts=*\r\nIncludeQueries=*\r\n' \
  "$work/commerce.log" > "$ca/qvm_log/datfiles/00000001.wlp"
cat > "$ca/qvm_log/datfiles/Vendalux/Default.ini" <<'INI'
[Default]
NonQualifiedUserValue=$0.50
CurrencySymbol=US Dollar
AdCampaignProfileCount=2
ProductProfileCount=3
CategoryProfileCount=1

[AdCampaignProfile0]
ProfileID=7yIw6hmFQ98
ProfileName=Partner banner
ProfileVersion=1
Referrer=http://partner.example/
Cost=$100.00
StartTime=03/01/2024
EndTime=03/31/2024
IDMethod=Referrer

[AdCampaignProfile1]
ProfileID=90Rw6hmFQ98
ProfileName=Spring mail
ProfileVersion=1
EntryPage=/promo/start.asp
Cost=$50.00
StartTime=03/01/2024
EndTime=03/31/2024
IDMethod=EntryPage

[ProductProfile0]
ProfileID=IpGXRthy0A8
ProfileName=Shoes
ProfileVersion=1
LevelCount=2
Level0Rank=0
Level0Value=$1.00
Level0RequireAll=False
Level0QualificationCount=1
Level0Qualification0Type=0
Level0Qualification0URL=/shoes/*
Level1Rank=2
Level1Value=$25.00
Level1RequireAll=True
Level1QualificationCount=1
Level1Qualification0Type=0
Level1Qualification0URL=/cart/checkout.asp
Level1Qualification0URLParameterCount=1
Level1Qualification0URLParameter0=item
Level1Qualification0URLTextValue0=shoe*

[ProductProfile1]
ProfileID=AdAWRthy0A8
ProfileName=Socks
ProfileVersion=1
LevelCount=1
Level0Rank=1
Level0Value=$2.00
Level0QualificationCount=1
Level0Qualification0Type=0
Level0Qualification0URL=/socks/*

[ProductProfile2]
ProfileID=EjDwRthy0A8
ProfileName=Hats
ProfileVersion=1
LevelCount=1
Level0Rank=0
Level0Value=$0.75
Level0QualificationCount=1
Level0Qualification0Type=0
Level0Qualification0URL=/hats/*

[CategoryProfile0]
MemberProfileCount=2
MemberProfile0=IpGXRthy0A8
MemberProfile1=AdAWRthy0A8
ProfileID=CnwVFBDNfA8
ProfileName=Clothing
ProfileVersion=1
INI
mkdir -p "$ca/qvm_log/datfiles/DynamicPages"
printf '[Default]\r\nQueryProfileCount=1\r\n[QueryProfile0]\r\nProfileID=5ibZNAcs8V4\r\nProfileName=Checkout\r\nProfileVersion=2\r\nQualification0URL=/cart/checkout.asp\r\nQualification0URLMatch=0\r\nIsRegExp=0\r\nNumParams=2\r\nParameter0=item\r\nDisplayParm0=Item\r\nParameter1=size\r\nDisplayParm1=Size\r\n' \
  > "$ca/qvm_log/datfiles/DynamicPages/Default.ini"
step commerce show --app "$ca" --profile 00000001 | sed -n '/^\$ quorvane/p;/^campaigns:/,$p'
step analyze --app "$ca" 00000001 --commerce | sed -n '/^\$ quorvane/p;/^commerce results/,/^referrer table/p'
# Day by day: the same campaign table; the totals of both tables.
step analyze --app "$ca" 00000001 --commerce --by-day | sed -n '/^\$ quorvane/p;/^  total/,/^    by level/p'
# The report of the run: the commerce chapter (campaign and referrer tables,
# a level graph and a referrer timeline) and the two-parameter chapter of the
# checkout page's items and sizes; single tokens of both families.
step analyze --app "$ca" 00000001 --out "$work/commerce-report" | sed -n '/^\$ quorvane/p;/^report:/p'
step token --app "$ca" 00000001 Roi_Count --from 2024-03-08 --to '2024-03-09 23:59:59' \
  --params "Roi_Total:0;Roi_AdCampaignResults:0;Roi:0"
step token --app "$ca" 00000001 Roi_Cost --from 2024-03-08 --to '2024-03-09 23:59:59' \
  --params "Roi_Row_N:0;Roi_Total:0;Roi_AdCampaignResults:0;Roi:0"
step token --app "$ca" 00000001 Count --from 2024-03-08 --to '2024-03-09 23:59:59' --params "Table_N:0;Query2D:0"
step token --app "$ca" 00000001 Column_N --index 1 --from 2024-03-08 --to '2024-03-09 23:59:59' \
  --params "Sum:0;Table_N:0;Query2D:0"
