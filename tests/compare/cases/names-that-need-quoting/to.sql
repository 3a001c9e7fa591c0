create schema "Kế toán";
create sequence "Kế toán"."Số CT";
create domain "Kế toán"."Mã TK" as varchar(20) check (value <> '');
create table "Kế toán"."Sổ Cái"("Mã TK" varchar(20) not null, "Số tiền" numeric(18,2) default 0,
                                "Số CT" bigint default nextval('"Kế toán"."Số CT"'),
                                constraint "Khóa chính" primary key ("Mã TK"),
                                constraint "Kiểm tra" check ("Số tiền" is null or "Số tiền" >= 0));
create table public."KhachHang"("MaKH" varchar(20) not null default 'KH', "Tên KH" text,
                                "TK" "Kế toán"."Mã TK");
create unique index "Chỉ mục tên" on public."KhachHang"("MaKH") where "Tên KH" is not null;
create view "Kế toán"."Báo cáo tháng" as select "Mã TK", "Số tiền", "Số CT" from "Kế toán"."Sổ Cái";
