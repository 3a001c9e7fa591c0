create schema "Kế toán";
create table "Kế toán"."Sổ Cái"("Mã TK" varchar(10) not null, "Số tiền" numeric(18,2), "Cũ" text,
                                constraint "Khóa chính" primary key ("Mã TK"));
create table public."KhachHang"("MaKH" varchar(10), "Tên KH" text);
create index "Chỉ mục tên" on public."KhachHang"("Tên KH");
create view "Kế toán"."Báo cáo tháng" as select "Mã TK", "Số tiền" from "Kế toán"."Sổ Cái";
insert into "Kế toán"."Sổ Cái" values ('111', 10, 'x'), ('331', null, null);
insert into public."KhachHang" values ('KH01', 'Bình Minh');
